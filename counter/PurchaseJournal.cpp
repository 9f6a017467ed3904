#include "PurchaseJournal.h"

#include "core/Error.h"
#include "printing/FileOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qm::counter {

namespace {

constexpr int kFormat = 1;

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

[[noreturn]] void unreadable(const QString& path, const QString& reason) {
    throw AppError(QStringLiteral("Nie można odczytać dziennika niepewnych zakupów %1: %2. Plik "
                                  "nie został zmieniony; nie usuwaj go, bo zapisane w nim zakupy "
                                  "trzeba sprawdzić w bazie danych.")
                       .arg(shownPath(path), reason));
}

[[noreturn]] void unwritable(const QString& path, const QString& reason) {
    throw AppError(QStringLiteral("Nie można zapisać dziennika niepewnych zakupów %1: %2.")
                       .arg(shownPath(path), reason));
}

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QJsonObject toJson(const JournalRecord& r) {
    return {{QStringLiteral("database"), r.database},
            {QStringLiteral("transaction"), QString::number(r.transaction)},
            {QStringLiteral("buyer"), r.buyer},
            {QStringLiteral("article"), r.articleName},
            {QStringLiteral("label"), r.labelText},
            {QStringLiteral("noted"), r.noted.toString(Qt::ISODate)}};
}

JournalRecord fromJson(const QJsonValue& value, const QString& path, qsizetype index) {
    const QJsonObject o = value.toObject();
    bool ok = false;
    JournalRecord r;
    r.database = o.value(QStringLiteral("database")).toString();
    r.transaction = o.value(QStringLiteral("transaction")).toString().toLongLong(&ok);
    const double buyer = o.value(QStringLiteral("buyer")).toDouble(-1e12);
    r.articleName = o.value(QStringLiteral("article")).toString();
    r.labelText = o.value(QStringLiteral("label")).toString();
    r.noted = QDateTime::fromString(o.value(QStringLiteral("noted")).toString(), Qt::ISODate);
    if (!value.isObject() || !ok || r.transaction <= 0 || r.database.isEmpty() ||
        buyer != double(qint32(buyer)) || r.labelText.isEmpty())
        unreadable(path, QStringLiteral("zapis nr %1 jest niepełny").arg(index + 1));
    r.buyer = qint32(buyer);
    return r;
}

// Holds an exclusive lock of the journal for as long as it lives.
class JournalLock {
public:
    explicit JournalLock(const QString& path) {
        const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
        fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            unwritable(path, systemReason());
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const QString reason = systemReason();
                ::close(fd_);
                unwritable(path, reason);
            }
        }
    }
    ~JournalLock() { ::close(fd_); } // closing lets the lock go
    JournalLock(const JournalLock&) = delete;
    JournalLock& operator=(const JournalLock&) = delete;

private:
    int fd_ = -1;
};

// A rename is on the disk only once its folder is.
void syncFolder(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString reason = systemReason();
        if (fd >= 0)
            ::close(fd);
        unwritable(path, reason);
    }
    ::close(fd);
}

void dropFrom(std::vector<JournalRecord>& list, const QString& database,
              const std::vector<qint64>& transactions) {
    std::erase_if(list, [&](const JournalRecord& r) {
        return r.database == database && std::find(transactions.begin(), transactions.end(),
                                                   r.transaction) != transactions.end();
    });
}

} // namespace

PurchaseJournal::PurchaseJournal(QString path) : path_(std::move(path)) {}

QString PurchaseJournal::defaultPath() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/quelmora/niepewne-zakupy.json");
}

std::vector<JournalRecord> PurchaseJournal::records() const {
    QFile file(path_);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        unreadable(path_, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        unreadable(path_, file.errorString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        unreadable(path_, QStringLiteral("plik jest uszkodzony"));
    const QJsonObject top = doc.object();
    if (top.value(QStringLiteral("format")).toInt() != kFormat)
        unreadable(path_, QStringLiteral("nieznany format pliku"));
    const QJsonArray list = top.value(QStringLiteral("records")).toArray();
    std::vector<JournalRecord> out;
    out.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        out.push_back(fromJson(list.at(i), path_, i));
    return out;
}

template <class Change> void PurchaseJournal::change(Change&& change) {
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        unwritable(path_, QStringLiteral("nie można utworzyć folderu %1")
                              .arg(QDir::toNativeSeparators(info.absolutePath())));
    const JournalLock lock(path_);
    std::vector<JournalRecord> list = records();
    change(list);
    QJsonArray array;
    for (const JournalRecord& r : list)
        array.append(toJson(r));
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                                       {QStringLiteral("records"), array}})
                                 .toJson(QJsonDocument::Indented);
    try {
        printing::writeFileAtomically(path_, [&](QIODevice& out) {
            if (out.write(bytes) != bytes.size())
                throw AppError(out.errorString());
        });
    } catch (const Error& e) {
        unwritable(path_, e.text());
    }
    syncFolder(path_);
}

void PurchaseJournal::add(const JournalRecord& record) {
    change([&](std::vector<JournalRecord>& list) { list.push_back(record); });
}

void PurchaseJournal::remove(const QString& database, const std::vector<qint64>& transactions) {
    if (transactions.empty())
        return;
    change([&](std::vector<JournalRecord>& list) { dropFrom(list, database, transactions); });
}

void PurchaseJournal::removeAndAdd(const QString& database, const std::vector<qint64>& transactions,
                                   const JournalRecord& record) {
    change([&](std::vector<JournalRecord>& list) {
        dropFrom(list, database, transactions);
        list.push_back(record);
    });
}

} // namespace qm::counter
