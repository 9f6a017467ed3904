// libFuzzer target for the workstation's journal of unresolved purchase writes: whatever bytes
// the file holds, reading it either names the file in its error or gives records, and a rewrite
// keeps every record it could not read exactly as it stood. Built and run by scripts/fuzz.

#include "core/Error.h"
#include "counter/PurchaseJournal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using qm::counter::JournalRecord;
using qm::counter::PurchaseJournal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("niepewne-zakupy.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    QFile::remove(path + QStringLiteral(".log")); // no line of an earlier input counts
    PurchaseJournal journal(path);
    std::vector<JournalRecord> records;
    try {
        records = journal.records();
    } catch (const qm::Error& e) {
        if (!e.text().contains(QDir::toNativeSeparators(path)))
            std::abort(); // an error that does not name the file
        return 0;
    }
    std::vector<QString> readable;
    QJsonArray unreadable;
    for (const JournalRecord& r : records) {
        if (r.unreadable.isEmpty())
            readable.push_back(r.id());
        else
            unreadable.append(r.asRead);
    }
    // Forgetting every readable record, then folding the log in, leaves exactly the unreadable
    // ones, as they stood.
    journal.forget(readable);
    journal.compact();
    const QJsonArray left = QJsonDocument::fromJson([&] {
                                QFile file(path);
                                if (!file.open(QIODevice::ReadOnly))
                                    std::abort();
                                return file.readAll();
                            }())
                                .object()
                                .value(QStringLiteral("records"))
                                .toArray();
    if (!readable.empty() || !unreadable.isEmpty())
        if (left != unreadable)
            std::abort();
    return 0;
}
