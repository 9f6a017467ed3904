#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <vector>

namespace qm::counter {

// So many random bytes from the system's random source, as upper-case hexadecimal digits.
QString randomHex(int bytes);

// A purchase write whose outcome this workstation does not know yet: noted before the write is
// sent, and gone from the journal once the write is known to stand or not and the operator has
// been told. The write carries a key the workstation made for it, stored with the purchase, so
// the record alone settles it.
struct JournalRecord {
    QString database; // the database's own identity (the schema's), or for records of the
                      // previous version the server's "host:path"
    QString key;      // the write's key, 32 hexadecimal digits; none in records of the previous
                      // version, which carry the number of the write's transaction instead
    qint64 transaction = 0;
    QString owner; // the program that made the write; none in records of the previous version
    qint32 buyer = 0;
    QString articleName;
    QString labelText;
    QDateTime noted; // UTC
    // Noted before the operator confirmed the completion, and not (yet) marked as sent: a write
    // of it may never have been sent. Settled like any other; one found not recorded concerns
    // nobody and is dropped without a word.
    bool unsent = false;
    // Why the record could not be read whole; empty when it could. Such a record stays in the
    // journal as it stands and is only named.
    QString unreadable;
    // What the file holds for the record; fields this version does not know survive a rewrite,
    // and a record that cannot be read is written back as it stands.
    QJsonObject fields;
    QJsonValue asRead;

    // How the journal tells records apart: the key, or for a record of the previous version its
    // transaction and database.
    QString id() const;
    bool operator==(const JournalRecord& other) const;
};

// The workstation's journal of purchase writes whose outcome is not known: the one list of them,
// in the user's state folder, so that neither a crash of the program nor a power cut of the
// workstation can lose one.
//
// It is two files. The journal itself is only ever rewritten whole and synced (a temporary file
// beside it, synced, renamed over it, the folder synced), so it is always whole, old or new: that
// is how writes are noted before they are sent. What happens to a noted write afterwards (sent,
// or its outcome told so it is done) is a line added to the journal's log beside it, without a
// sync, for it costs the operator no wait: a line a power cut loses only brings the record back,
// to be settled again with the same outcome. The next synced rewrite folds the log into the
// journal. A log line that cannot be read is passed over.
//
// Changes are made under a lock of the journal (waited for a bounded time) and on what the files
// hold at that moment, so two programs of one user keep each other's records. Each program owns
// its records: it holds a lock of its own beside the journal for as long as it runs, and another
// program settles its records only once that lock is free (the program ended, however it ended).
//
// A journal that cannot be read or written is reported with qm::AppError naming the file; it is
// never emptied or replaced because it could not be read, nor written over by a version older
// than the one that wrote it.
class PurchaseJournal {
public:
    explicit PurchaseJournal(QString path);
    ~PurchaseJournal();
    PurchaseJournal(const PurchaseJournal&) = delete;
    PurchaseJournal& operator=(const PurchaseJournal&) = delete;

    // $XDG_STATE_HOME/quelmora/niepewne-zakupy.json, or under ~/.local/state without it.
    static QString defaultPath();

    const QString& path() const { return path_; }
    // The log beside the journal.
    QString logPath() const;

    // The writes whose outcome is not known: what the journal holds, less what its log says is
    // done; none when there is no file.
    std::vector<JournalRecord> records() const;
    // Notes the writes in one synced rewrite: returns once they are on the disk. The log is
    // folded in on the way.
    void note(const std::vector<JournalRecord>& added);
    // The write of the record is about to be sent.
    void markSent(const QString& id);
    // The records' outcomes are known and told (or their writes were never sent): they leave.
    void forget(const std::vector<QString>& ids);
    // Folds the log into the journal in a synced rewrite.
    void compact() { note({}); }

    // This program's name as the owner of its records, made and locked at the first call.
    QString owner();
    // Whether the program that owns records under this name has ended; always false for this
    // program's own name.
    bool ownerGone(const QString& owner) const;

    // The longest the journal's lock is waited for before the change is refused, in ms.
    static constexpr int kLockWaitMs = 3000;

private:
    QString ownerLockPath(const QString& owner) const;
    void appendToLog(const QString& verb, const std::vector<QString>& ids);

    QString path_;
    QString owner_;
    int ownerLock_ = -1;
};

} // namespace qm::counter
