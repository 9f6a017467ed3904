// The workstation's journal of purchase writes whose outcome is not known yet.
#include "counter/PurchaseJournal.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qm::counter::JournalRecord;
using qm::counter::PurchaseJournal;

namespace {

JournalRecord record(qint64 transaction, const QString& database = QStringLiteral("db-a")) {
    return {database,
            transaction,
            906,
            QStringLiteral("Szezlong „Łoś”"),
            QStringLiteral("1/8901/1"),
            QDateTime(QDate(2026, 12, 13), QTime(10, 15, 0), Qt::UTC)};
}

// Two programs of one user share the file: each change is made on what the file holds, so neither
// loses the other's records; a record leaves only for its own database.
TEST(PurchaseJournal, KeepsEveryRecordOfEveryWriterUntilItIsRemoved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stan/quelmora/niepewne-zakupy.json"));
    PurchaseJournal one(path), two(path);
    EXPECT_TRUE(one.records().empty());
    one.add(record(281474976710655)); // transaction numbers go past 32 bits
    two.add(record(12));
    two.add(record(12, QStringLiteral("db-b")));
    EXPECT_EQ(one.records(), (std::vector<JournalRecord>{record(281474976710655), record(12),
                                                         record(12, QStringLiteral("db-b"))}));
    one.remove(QStringLiteral("db-a"), {12});
    EXPECT_EQ(two.records(), (std::vector<JournalRecord>{record(281474976710655),
                                                         record(12, QStringLiteral("db-b"))}));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

// A journal that cannot be read is reported, naming the file, and nothing is written over it:
// the records in it still have to be settled.
TEST(PurchaseJournal, UnreadableJournalIsReportedAndLeftAsItIs) {
    const struct {
        const char* what;
        QByteArray content; // empty: a folder stands in place of the file
        const char* reason;
    } cases[] = {
        {"cut short", "{\"format\": 1, \"records\": [{\"database\"", "plik jest uszkodzony"},
        {"another format", "{\"format\": 7, \"records\": []}", "nieznany format pliku"},
        {"a record without its transaction",
         "{\"format\": 1, \"records\": [{\"database\": \"db-a\", \"buyer\": 906, \"label\": "
         "\"1\"}]}",
         "zapis nr 1 jest niepełny"},
        {"a folder in place of the file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("niepewne-zakupy.json"));
        if (c.content.isEmpty()) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("niepewne-zakupy.json")));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        PurchaseJournal journal(path);
        for (const auto& act : {std::function<void()>([&] { journal.records(); }),
                                std::function<void()>([&] { journal.add(record(5)); })}) {
            try {
                act();
                ADD_FAILURE() << "no error";
            } catch (const qm::Error& e) {
                EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(path))) << e.what();
                EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.reason))) << e.what();
            }
        }
        if (!c.content.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.content);
        }
    }
}

} // namespace
