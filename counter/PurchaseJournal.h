#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace qm::counter {

// A purchase write whose outcome this workstation does not know yet: noted before the write is
// sent, removed once the write is known to stand or not. The server stores the number of the
// write's transaction with the purchase, so the record alone tells whether it stands.
struct JournalRecord {
    QString database; // the database the write went to, as the connection names it
    qint64 transaction = 0;
    qint32 buyer = 0;
    QString articleName;
    QString labelText;
    QDateTime noted; // UTC
    bool operator==(const JournalRecord&) const = default;
};

// The workstation's journal of unresolved purchase writes: one small file in the user's state
// folder, rewritten whole (a temporary file beside it, synced, then renamed over it and the
// folder synced) at every change, so that neither a crash of the program nor a power cut of the
// workstation can lose or half-write it. Changes are made under a lock of the file and on what
// the file holds at that moment, so two programs of one user keep each other's records.
//
// A journal that cannot be read or written is reported with qm::AppError naming the file; it is
// never emptied or replaced because it could not be read.
class PurchaseJournal {
public:
    explicit PurchaseJournal(QString path);

    // $XDG_STATE_HOME/quelmora/niepewne-zakupy.json, or under ~/.local/state without it.
    static QString defaultPath();

    const QString& path() const { return path_; }

    // What the file holds now; none when there is no file.
    std::vector<JournalRecord> records() const;
    // Returns once the record is on the disk.
    void add(const JournalRecord& record);
    // Removes the records of these transactions of the database; the others stay.
    void remove(const QString& database, const std::vector<qint64>& transactions);
    // Both in one rewrite of the file.
    void removeAndAdd(const QString& database, const std::vector<qint64>& transactions,
                      const JournalRecord& record);

private:
    template <class Change> void change(Change&& change);

    QString path_;
};

} // namespace qm::counter
