#include "WorkerDirectory.h"

#include "core/Dialogs.h"
#include "core/LabelKey.h"
#include "db/Catalogue.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>

namespace qm::workers {

namespace {

const QString kNoWorkerData = QStringLiteral("Program nie posiada pobranych danych pracowników");
const QString kNoSuchWorker = QStringLiteral("Brak pracownika o podanym ID w pobranej bazie");
const QString kLoadFailed = QStringLiteral("Nie udało załadować się danych wszystkich pracowników");

// The text columns after the ID, in cell order.
constexpr const char* kTextColumns[] = {db::col::kName,    db::col::kSurname,
                                        db::col::kAddress, db::col::kPostcode,
                                        db::col::kStreet,  db::col::kInstitution};

// The whole number whose text, as QString::number writes it, is exactly text, within 32 bits;
// nothing for any other text.
std::optional<qint32> number32WrittenAs(QStringView text) {
    const std::optional<qint64> number = numberWrittenAs(text);
    if (!number || *number < std::numeric_limits<qint32>::min() ||
        *number > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*number);
}

// Workers whose characters tell the room of all.
constexpr qsizetype kSampleWorkers = 64;

// The decimal digits of a whole number as QString::number writes them, in the buffer given.
QStringView digitsOf(qint32 number, char16_t (&buffer)[12]) {
    qint64 n = number; // the smallest value has no positive counterpart in 32 bits
    const bool negative = n < 0;
    if (negative)
        n = -n;
    char16_t* at = std::end(buffer);
    do {
        *--at = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (negative)
        *--at = u'-';
    return QStringView(at, std::end(buffer));
}

} // namespace

void WorkerDirectory::load(db::Catalogue& catalogue, Questions& questions) {
    db::Procedure& p = catalogue.ibcspGetWorkersData;
    p.open();
    // A new list: a grid may still show the cells of the previous one.
    cells_ = std::make_shared<TextList>();
    TextList& cells = *cells_;
    byNumber_.clear();
    byOtherText_.clear();
    const int count = p.readCount(db::col::kCountWorkersData);
    const qsizetype workers = std::min(count, p.fetchedRows());
    cells.reserve(workers * kCellsPerWorker, 0);
    byNumber_.reserve(workers);
    qsizetype stored = 0; // cells of the workers whose rows were reached
    try {
        // Each result column is found by name once, when it is first read.
        std::optional<db::Procedure::Column> id;
        std::optional<db::Procedure::Column> texts[kCellsPerWorker - 1];
        QString text;
        char16_t digits[12];
        p.walkRows(count, [&] {
            stored = cells.size() + kCellsPerWorker;
            if (!id)
                id = p.columnOf(db::col::kReferenceNumber);
            const qint32 number = p.asInteger(*id);
            cells.append(digitsOf(number, digits));
            // The ID as the load writes it is the number's own digits: indexed by the number.
            Matches& m = byNumber_[number];
            ++m.count;
            m.last = workerCount();
            for (int i = 0; i < kCellsPerWorker - 1; ++i) {
                if (!texts[i])
                    texts[i] = p.columnOf(kTextColumns[i]);
                p.readText(*texts[i], text);
                cells.append(text);
            }
            // The first workers tell how much room the characters of all will take.
            if (cells.size() == kSampleWorkers * kCellsPerWorker)
                cells.reserve(workers * kCellsPerWorker,
                              cells.characters() / kSampleWorkers * workers * 9 / 8);
        });
    } catch (const std::exception&) {
        questions.information(kLoadFailed);
    }
    // The worker being stored when the walk stopped keeps the cells filled before it, the rest
    // of its cells empty; one stopped before its ID is found by that empty text.
    if (cells.size() == stored - kCellsPerWorker) {
        Matches& m = byOtherText_[QString()];
        ++m.count;
        m.last = int(cells.size() / kCellsPerWorker);
    }
    while (cells.size() < stored)
        cells.append(QStringView());
    // The directory keeps its own copy: the query's rows are of no further use.
    p.close();
}

const WorkerDirectory::Matches* WorkerDirectory::find(qint64 workerId) const {
    if (workerId < std::numeric_limits<qint32>::min() ||
        workerId > std::numeric_limits<qint32>::max())
        return find(QString::number(workerId));
    const auto it = byNumber_.constFind(qint32(workerId));
    return it == byNumber_.cend() ? nullptr : &*it;
}

const WorkerDirectory::Matches* WorkerDirectory::find(const QString& workerId) const {
    if (const std::optional<qint32> number = number32WrittenAs(workerId)) {
        const auto it = byNumber_.constFind(*number);
        return it == byNumber_.cend() ? nullptr : &*it;
    }
    const auto it = byOtherText_.constFind(workerId);
    return it == byOtherText_.cend() ? nullptr : &*it;
}

std::optional<WorkerAddress>
WorkerDirectory::listingLookup(Questions& questions, const QString& workerId, bool firstRow) const {
    const std::optional<int> k = listingMatch(questions, workerId, firstRow);
    if (!k)
        return std::nullopt;
    return WorkerAddress{cell(*k, Address).toString(), cell(*k, Postcode).toString(),
                         cell(*k, Street).toString(), cell(*k, Institution).toString()};
}

std::optional<int> WorkerDirectory::listingMatch(Questions& questions, const QString& workerId,
                                                 bool firstRow) const {
    if (isEmpty()) {
        if (firstRow)
            questions.information(kNoWorkerData);
        return std::nullopt;
    }
    if (const Matches* matches = find(workerId))
        return matches->last;
    return std::nullopt;
}

std::optional<int> WorkerDirectory::listingMatch(Questions& questions, qint64 workerId,
                                                 bool firstRow) const {
    if (isEmpty()) {
        if (firstRow)
            questions.information(kNoWorkerData);
        return std::nullopt;
    }
    if (const Matches* matches = find(workerId))
        return matches->last;
    return std::nullopt;
}

bool WorkerDirectory::purchaseCheck(Questions& questions, const QString& workerId) const {
    if (isEmpty()) {
        questions.information(kNoWorkerData);
        return false;
    }
    const Matches* matches = find(workerId);
    if (!matches || matches->count != 1) {
        questions.information(kNoSuchWorker);
        return false;
    }
    return true;
}

} // namespace qm::workers
