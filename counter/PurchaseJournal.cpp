/*
 * Keeps the workstation's journal of purchase writes whose outcome is not known. The journal is a
 * JSON file that is only ever replaced whole, through a synced temporary file. Beside it sits a
 * log of "sent ID" and "done ID" lines; records() applies the log to every read, and note() folds
 * it into a rewrite and then truncates it. Every change runs under an exclusive flock on a ".lock"
 * file beside the journal, waited for in 5 ms steps. Each program also locks an owner file of its
 * own, so others can tell by trying that lock whether it has ended.
 */
#include "PurchaseJournal.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace qm::counter {

namespace {

// 1: records under the number of the write's transaction; 2: under the write's key, with owners.
constexpr int kFormat = 2;

// Every error message names the file by its absolute path, in the platform's separators.
QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Thrown on every read failure before anything is written, so a journal that cannot be read is
// never replaced.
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

// Reads errno, so callers take it before any close() or unlink() that could overwrite it.
QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

const QString kDatabase = QStringLiteral("database");
const QString kKey = QStringLiteral("key");
const QString kTransaction = QStringLiteral("transaction");
const QString kOwner = QStringLiteral("owner");
const QString kBuyer = QStringLiteral("buyer");
const QString kArticle = QStringLiteral("article");
const QString kLabel = QStringLiteral("label");
const QString kNoted = QStringLiteral("noted");
const QString kUnsent = QStringLiteral("unsent");

// Accepts exactly 32 upper-case hexadecimal digits, the form randomHex gives for 16 bytes;
// lower-case digits are rejected.
bool isWriteKey(const QString& key) {
    if (key.size() != 32)
        return false;
    return std::all_of(key.begin(), key.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

// Starts from the fields as read, so fields this version does not know survive. Key, transaction
// and owner are written only when set, so a previous-version record keeps its shape. The
// transaction is stored as a string, which keeps a 64-bit number exact in JSON. A false unsent is
// removed, so a stale true from the fields cannot come back.
QJsonObject toJson(const JournalRecord& r) {
    QJsonObject o = r.fields;
    o.insert(kDatabase, r.database);
    if (!r.key.isEmpty())
        o.insert(kKey, r.key);
    if (r.transaction != 0)
        o.insert(kTransaction, QString::number(r.transaction));
    if (!r.owner.isEmpty())
        o.insert(kOwner, r.owner);
    o.insert(kBuyer, r.buyer);
    o.insert(kArticle, r.articleName);
    o.insert(kLabel, r.labelText);
    o.insert(kNoted, r.noted.toString(Qt::ISODate));
    if (r.unsent)
        o.insert(kUnsent, true);
    else
        o.remove(kUnsent);
    return o;
}

// A record as far as it can be read; what cannot be is said in `unreadable`, and the record's
// fields are kept as the file holds them. Nothing out of range is converted.
JournalRecord fromJson(const QJsonValue& value) {
    JournalRecord r;
    // Kept so that note() can write an unreadable record back exactly as the file held it.
    r.asRead = value;
    if (!value.isObject()) {
        r.unreadable = QStringLiteral("zapis nie jest obiektem");
        return r;
    }
    const QJsonObject o = value.toObject();
    r.fields = o;
    QStringList missing;
    r.database = o.value(kDatabase).toString();
    if (r.database.isEmpty())
        missing << QStringLiteral("bazy danych");
    r.key = o.value(kKey).toString();
    bool numberOk = false;
    // A missing or non-numeric string gives 0, which the key test below treats as absent.
    r.transaction = o.value(kTransaction).toString().toLongLong(&numberOk);
    if (!numberOk)
        r.transaction = 0;
    // A record needs a valid key or a positive transaction. Otherwise both are cleared, so id() is
    // empty and the log can neither drop nor change the record.
    if (!isWriteKey(r.key) && r.transaction <= 0) {
        r.key.clear();
        r.transaction = 0;
        missing << QStringLiteral("klucza zapisu");
    }
    r.owner = o.value(kOwner).toString();
    const QJsonValue buyer = o.value(kBuyer);
    // The NaN default fails both range comparisons, so a missing or non-number buyer is reported.
    // For example, 12.5 fails the floor test, and 3e9 fails the upper bound.
    const double b = buyer.toDouble(std::nan(""));
    if (!buyer.isDouble() || !(b >= std::numeric_limits<qint32>::min()) ||
        !(b <= std::numeric_limits<qint32>::max()) || b != std::floor(b))
        missing << QStringLiteral("numeru pracownika");
    else
        r.buyer = qint32(b);
    r.articleName = o.value(kArticle).toString();
    if (r.articleName.isEmpty())
        missing << QStringLiteral("artykułu");
    r.labelText = o.value(kLabel).toString();
    if (r.labelText.isEmpty())
        missing << QStringLiteral("etykiety");
    // A missing or malformed time gives an invalid QDateTime, which is not counted as missing.
    r.noted = QDateTime::fromString(o.value(kNoted).toString(), Qt::ISODate);
    r.unsent = o.value(kUnsent).toBool(false);
    if (!missing.isEmpty())
        r.unreadable =
            QStringLiteral("brak poprawnego pola: %1").arg(missing.join(QStringLiteral(", ")));
    return r;
}

// Holds an exclusive lock of the journal for as long as it lives. Another program of the user
// holds it only while it changes the journal, a few milliseconds: one that holds it longer is
// stuck, and the change is refused rather than the window left waiting.
class JournalLock {
public:
    // The lock is taken on a separate file because the journal itself is replaced by rename. A
    // lock on the journal's own file would stay with the old file.
    explicit JournalLock(const QString& path) {
        const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
        fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            unwritable(path, systemReason());
        // The non-blocking flock is retried every 5 ms on EWOULDBLOCK or EINTR; any other error
        // refuses at once. Only the sleeps are counted, so the refusal comes after about 600 tries
        // at kLockWaitMs = 3000.
        for (int waited = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0;) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                const QString reason = systemReason();
                ::close(fd_);
                unwritable(path, reason);
            }
            if (waited >= PurchaseJournal::kLockWaitMs) {
                ::close(fd_);
                unwritable(path, QStringLiteral("inny program tego użytkownika trzyma go "
                                                "zablokowanego dłużej niż %1 s")
                                     .arg(PurchaseJournal::kLockWaitMs / 1000));
            }
            QThread::msleep(5);
            waited += 5;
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
    // The folder is opened read-only and fsynced. A failure is reported against the journal's
    // path, because the rename may not be on the disk.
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

// The journal as the file holds it: its top object and its records.
struct Contents {
    QJsonObject top;
    std::vector<JournalRecord> records;
};

// A missing file gives empty contents: no records and an empty top object, which note() then
// fills. A read error, bad JSON or a non-object top throws before anything changes.
Contents readContents(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        unreadable(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        unreadable(path, file.errorString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        unreadable(path, QStringLiteral("plik jest uszkodzony"));
    Contents c;
    c.top = doc.object();
    // A newer format is refused outright, so an older program never rewrites the file. A missing
    // format reads as 0 and counts as unknown; only 1 and kFormat are accepted.
    const QJsonValue format = c.top.value(QStringLiteral("format"));
    if (format.isDouble() && format.toDouble() > kFormat)
        throw AppError(
            QStringLiteral("Dziennik niepewnych zakupów %1 zapisała nowsza wersja programu "
                           "(format %2). Ta wersja go nie zmieni, a bez niego nie może "
                           "zapisywać sprzedaży. Uruchom na tym stanowisku nowszą wersję "
                           "programu albo przekaż plik administratorowi i przenieś go w inne "
                           "miejsce: zapisane w nim zakupy trzeba sprawdzić w bazie danych.")
                .arg(shownPath(path), format.toVariant().toString()));
    if (format.toInt() != 1 && format.toInt() != kFormat)
        unreadable(path, QStringLiteral("nieznany format pliku"));
    // A missing or non-array "records" value gives an empty list.
    const QJsonArray list = c.top.value(QStringLiteral("records")).toArray();
    c.records.reserve(size_t(list.size()));
    // Unreadable records are kept too, so a rewrite carries them along.
    for (const QJsonValue& v : list)
        c.records.push_back(fromJson(v));
    return c;
}

// The log beside the journal: a line "sent ID" or "done ID" each. What a crash left half-written,
// or anything else that is no such line, is passed over.
struct Log {
    std::vector<QString> sent, done;
};

// A missing or unopenable log gives an empty log, which at worst leaves records in place.
Log readLog(const QString& path) {
    Log log;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return log; // none yet; one that cannot be read brings records back, never loses one
    // The empty piece after the final newline, a half-written last line and any line with an
    // unknown verb are all skipped. For example, "done AB" gives the id "AB", while "done " or
    // "do" is skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        if (blank <= 0 || blank + 1 >= text.size())
            continue;
        const QString verb = text.left(blank), id = text.mid(blank + 1);
        if (verb == QLatin1String("sent"))
            log.sent.push_back(id);
        else if (verb == QLatin1String("done"))
            log.done.push_back(id);
    }
    return log;
}

// A linear search is used; the log stays short because every note() truncates it.
bool contains(const std::vector<QString>& ids, const QString& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The journal's records as the log leaves them: those done go, those sent are sent.
std::vector<JournalRecord> applyLog(std::vector<JournalRecord> records, const Log& log) {
    // Only readable records are matched, because an unreadable record's id cannot be relied on. A
    // done line removes a record before its sent lines are considered.
    std::erase_if(records, [&](const JournalRecord& r) {
        return r.unreadable.isEmpty() && contains(log.done, r.id());
    });
    for (JournalRecord& r : records)
        if (r.unsent && r.unreadable.isEmpty() && contains(log.sent, r.id()))
            r.unsent = false;
    return records;
}

// Writes the whole file anew: a temporary file beside it, written and synced, renamed over it,
// the folder synced. Every step's failure is reported; the journal is then as it was.
void writeSynced(const QString& path, const QByteArray& bytes) {
    // The temporary name is fixed, so callers hold the JournalLock to keep two writers off it.
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".tmp"));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        unwritable(path, systemReason());
    // Takes errno first, closes the descriptor if it is still open and removes the temporary file.
    // The journal is untouched, because the rename has not happened.
    const auto fail = [&](bool opened) {
        const QString reason = systemReason();
        if (opened)
            ::close(fd);
        ::unlink(temporary.constData());
        unwritable(path, reason);
    };
    // Partial writes continue from where they stopped, and EINTR retries. A return of 0 is treated
    // as a failure rather than looped on.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(true);
        done += n;
    }
    if (::fsync(fd) != 0)
        fail(true);
    if (::close(fd) != 0)
        fail(false);
    // The rename replaces the journal in one step, so a reader sees either the old file or the new
    // one.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        fail(false);
    syncFolder(path);
}

} // namespace

// Two upper-case hex digits per byte: 8 bytes give 16 characters. Short reads from getrandom are
// continued, and EINTR is retried.
QString randomHex(int bytes) {
    QByteArray random(bytes, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < random.size()) {
        const ssize_t got = ::getrandom(random.data() + filled, size_t(random.size() - filled), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw AppError(QStringLiteral("Nie można pobrać liczb losowych od systemu: %1.")
                               .arg(systemReason()));
        }
        filled += got;
    }
    return QString::fromLatin1(random.toHex().toUpper());
}

// For a previous-version record, transaction 42 on database "h:p" gives "#42@h:p". A record with
// neither key nor transaction gives an empty id, which appendToLog skips.
QString JournalRecord::id() const {
    if (!key.isEmpty())
        return key;
    if (transaction != 0)
        return QStringLiteral("#%1@%2").arg(transaction).arg(database);
    return {};
}

// The unsent flag, the raw fields and asRead are not compared.
bool JournalRecord::operator==(const JournalRecord& o) const {
    return database == o.database && key == o.key && transaction == o.transaction &&
           owner == o.owner && buyer == o.buyer && articleName == o.articleName &&
           labelText == o.labelText && noted == o.noted && unreadable == o.unreadable;
}

PurchaseJournal::PurchaseJournal(QString path) : path_(std::move(path)) {}

// Runs only if owner() was called. The owner file is removed while its flock is still held, so no
// other program can find it free before it is gone. If the check throws, the file stays; once it
// is closed, ownerGone finds it free.
PurchaseJournal::~PurchaseJournal() {
    if (ownerLock_ < 0)
        return;
    // The lock of a program that leaves no record behind is of no use to anybody.
    try {
        const JournalLock lock(path_);
        const std::vector<JournalRecord> list =
            applyLog(readContents(path_).records, readLog(logPath()));
        if (std::none_of(list.begin(), list.end(),
                         [&](const JournalRecord& r) { return r.owner == owner_; }))
            QFile::remove(ownerLockPath(owner_));
    } catch (const Error&) {
        // Kept: the file is only a lock.
    }
    ::close(ownerLock_);
}

QString PurchaseJournal::defaultPath() {
    // The variable is used only when it holds an absolute path.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/quelmora/niepewne-zakupy.json");
}

QString PurchaseJournal::logPath() const {
    return path_ + QStringLiteral(".log");
}

// Read without the journal lock; because the journal is replaced by rename, it is always read
// whole.
std::vector<JournalRecord> PurchaseJournal::records() const {
    return applyLog(readContents(path_).records, readLog(logPath()));
}

// Both files are read fresh under the lock, so records and log lines of other programs are kept.
void PurchaseJournal::note(const std::vector<JournalRecord>& added) {
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        unwritable(path_, QStringLiteral("nie można utworzyć folderu %1")
                              .arg(QDir::toNativeSeparators(info.absolutePath())));
    const JournalLock lock(path_);
    Contents c = readContents(path_);
    const Log log = readLog(logPath());
    // With nothing to add and an empty log, the file is left as it is.
    if (added.empty() && log.sent.empty() && log.done.empty())
        return;
    QJsonArray array;
    for (const JournalRecord& r : applyLog(std::move(c.records), log)) {
        // A record is written back as the file held it, fields of other versions included.
        array.append(r.unreadable.isEmpty() ? QJsonValue(toJson(r)) : r.asRead);
    }
    for (const JournalRecord& r : added)
        array.append(toJson(r));
    // The format is always set to kFormat on rewrite, even when format-1 records are carried over
    // unchanged.
    c.top.insert(QStringLiteral("format"), kFormat);
    c.top.insert(QStringLiteral("records"), array);
    writeSynced(path_, QJsonDocument(c.top).toJson(QJsonDocument::Indented));
    // Folded in: the log starts anew. Should this not reach the disk, its lines only say again
    // what the journal says now.
    if (::truncate(QFile::encodeName(logPath()).constData(), 0) != 0 && errno != ENOENT)
        unwritable(logPath(), systemReason());
}

// The lock keeps these lines from landing between a note() rewrite and its truncation of the log.
void PurchaseJournal::appendToLog(const QString& verb, const std::vector<QString>& ids) {
    if (ids.empty())
        return;
    QByteArray lines;
    for (const QString& id : ids)
        if (!id.isEmpty())
            lines += (verb + QLatin1Char(' ') + id + QLatin1Char('\n')).toUtf8();
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        unwritable(path_, QStringLiteral("nie można utworzyć folderu %1")
                              .arg(QDir::toNativeSeparators(info.absolutePath())));
    const JournalLock lock(path_);
    const QByteArray log = QFile::encodeName(logPath());
    const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        unwritable(logPath(), systemReason());
    // One write: a crash leaves at most the last line half-written, and that one is passed over.
    ssize_t n;
    // A single write, retried only on EINTR. A short write is reported as partial, not continued.
    while ((n = ::write(fd, lines.constData(), size_t(lines.size()))) < 0 && errno == EINTR) {
    }
    // Taken before close(), which could change errno.
    const QString reason = systemReason();
    ::close(fd);
    if (n != ssize_t(lines.size()))
        unwritable(logPath(), n < 0 ? reason : QStringLiteral("zapisano tylko część"));
}

void PurchaseJournal::markSent(const QString& id) {
    appendToLog(QStringLiteral("sent"), {id});
}

void PurchaseJournal::forget(const std::vector<QString>& ids) {
    appendToLog(QStringLiteral("done"), ids);
}

QString PurchaseJournal::ownerLockPath(const QString& owner) const {
    return path_ + QLatin1Char('.') + owner + QStringLiteral(".lock");
}

// At the first call, 8 random bytes make a 16-character name and a "<journal>.<name>.lock" file.
// That file is flocked until the destructor, and later calls return the same name. A failed lock
// throws rather than trying another name.
QString PurchaseJournal::owner() {
    if (ownerLock_ >= 0)
        return owner_;
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        unwritable(path_, QStringLiteral("nie można utworzyć folderu %1")
                              .arg(QDir::toNativeSeparators(info.absolutePath())));
    const QString name = randomHex(8);
    const QByteArray lockPath = QFile::encodeName(ownerLockPath(name));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        unwritable(path_, systemReason());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const QString reason = systemReason();
        ::close(fd);
        unwritable(path_, reason);
    }
    owner_ = name;
    ownerLock_ = fd;
    return owner_;
}

// A missing lock file counts as ended, because the destructor removes it. Any other open failure
// counts as still running. Getting the lock means its holder has ended, and the lock is released
// at once.
bool PurchaseJournal::ownerGone(const QString& owner) const {
    if (owner.isEmpty())
        return true; // a record of the previous version, which had no owners
    if (ownerLock_ >= 0 && owner == owner_)
        return false;
    const QByteArray lockPath = QFile::encodeName(ownerLockPath(owner));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace qm::counter
