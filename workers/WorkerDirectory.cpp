#include "WorkerDirectory.h"

#include "core/Dialogs.h"
#include "core/LabelKey.h"
#include "db/Catalogue.h"

#include <algorithm>
#include <exception>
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

// The text of a value as the query step renders it; a text itself is moved, not copied.
QString textOf(db::Value&& value) {
    if (value.type == db::Value::Type::Text)
        return std::move(value.text);
    return value.render();
}

} // namespace

void WorkerDirectory::load(db::Catalogue& catalogue, Questions& questions) {
    db::Procedure& p = catalogue.ibcspGetWorkersData;
    p.open();
    // A new list: a grid may still show the cells of the previous one.
    cells_ = std::make_shared<QStringList>();
    QStringList& cells = *cells_;
    byNumber_.clear();
    byOtherText_.clear();
    const int count = p.readCount(db::col::kCountWorkersData);
    cells.reserve(qsizetype(std::min(count, p.fetchedRows())) * kCellsPerWorker);
    try {
        p.walkRows(count, [&] {
            const qsizetype first = cells.size();
            cells.resize(first + kCellsPerWorker);
            cells[first + Id] = QString::number(p.asInteger(db::col::kReferenceNumber));
            for (int i = 0; i < kCellsPerWorker - 1; ++i)
                cells[first + FirstName + i] = textOf(p.take(kTextColumns[i]));
        });
    } catch (const std::exception&) {
        questions.information(kLoadFailed);
    }
    // The directory keeps its own copy: the query's rows are of no further use.
    p.close();
    rebuildIndex();
}

void WorkerDirectory::rebuildIndex() {
    byNumber_.clear();
    byOtherText_.clear();
    byNumber_.reserve(workerCount());
    for (int k = 0; k < workerCount(); ++k) {
        const QString& id = cells_->at(k * kCellsPerWorker + Id);
        const std::optional<qint32> number = number32WrittenAs(id);
        Matches& m = number ? byNumber_[*number] : byOtherText_[id];
        ++m.count;
        m.last = k;
    }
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
    return WorkerAddress{cell(*k, Address), cell(*k, Postcode), cell(*k, Street),
                         cell(*k, Institution)};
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
