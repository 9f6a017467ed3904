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
// sent, removed once the write is known to stand or not. The write carries a key the workstation
// made for it, stored with the purchase, so the record alone settles it.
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

// The workstation's journal of unresolved purchase writes: one small file in the user's state
// folder, rewritten whole (a temporary file beside it, synced, then renamed over it and the
// folder synced) at every change that notes a write, so that neither a crash of the program nor a
// power cut of the workstation can lose or half-write it. Changes are made under a lock of the
// file and on what the file holds at that moment, so two programs of one user keep each other's
// records.
//
// Each program owns its records: it holds a lock of its own beside the journal for as long as it
// runs, and another program settles its records only once that lock is free (the program ended,
// however it ended).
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

    // What the file holds now; none when there is no file.
    std::vector<JournalRecord> records() const;
    // Removes the records of these ids and adds the new ones in one rewrite. synced: returns once
    // the change is on the disk; otherwise it may be lost with a power cut (use it only for
    // removals: a record left behind is settled again, with the same outcome).
    void change(const std::vector<QString>& removedIds, const std::vector<JournalRecord>& added,
                bool synced);
    void add(const JournalRecord& record) { change({}, {record}, true); }
    void remove(const std::vector<QString>& ids) { change(ids, {}, true); }

    // This program's name as the owner of its records, made and locked at the first call.
    QString owner();
    // Whether the program that owns records under this name has ended; always false for this
    // program's own name.
    bool ownerGone(const QString& owner) const;

private:
    QString ownerLockPath(const QString& owner) const;

    QString path_;
    QString owner_;
    int ownerLock_ = -1;
};

} // namespace qm::counter
