// The workstation's journal of purchase writes whose outcome is not known yet.
#include "counter/PurchaseJournal.h"
#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using qm::counter::JournalRecord;
using qm::counter::PurchaseJournal;

namespace {

JournalRecord record(const QString& key, const QString& database = QStringLiteral("db-a")) {
    JournalRecord r;
    r.database = database;
    r.key = key;
    r.owner = QStringLiteral("0123456789ABCDEF");
    r.buyer = 906;
    r.articleName = QStringLiteral("Szezlong „Łoś”");
    r.labelText = QStringLiteral("1/8901/1");
    r.noted = QDateTime(QDate(2026, 12, 13), QTime(10, 15, 0), Qt::UTC);
    return r;
}

const QString kKeyA = QStringLiteral("0000000000000000000000000000000A");
const QString kKeyB = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFB");

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two programs of one user share the file: each change is made on what the file holds, so neither
// loses the other's records; a record leaves only by its own key.
TEST(PurchaseJournal, KeepsEveryRecordOfEveryWriterUntilItIsRemoved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stan/quelmora/niepewne-zakupy.json"));
    PurchaseJournal one(path), two(path);
    EXPECT_TRUE(one.records().empty());
    one.add(record(kKeyA));
    two.change({}, {record(kKeyB), record(kKeyB, QStringLiteral("db-b"))}, false);
    const auto all = one.records();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], record(kKeyA));
    EXPECT_EQ(all[2], record(kKeyB, QStringLiteral("db-b")));
    one.remove({kKeyA});
    const auto left = two.records();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].key, kKeyB);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

// A journal that cannot be read is reported, naming the file, and nothing is written over it:
// the records in it still have to be settled. A journal of a newer version says so and how to go
// on.
TEST(PurchaseJournal, UnreadableJournalIsReportedAndLeftAsItIs) {
    const struct {
        const char* what;
        QByteArray content; // empty: a folder stands in place of the file
        const char* reason;
    } cases[] = {
        {"cut short", "{\"format\": 1, \"records\": [{\"database\"", "plik jest uszkodzony"},
        {"an unknown format", "{\"format\": \"x\", \"records\": []}", "nieznany format pliku"},
        {"a newer format", "{\"format\": 7, \"records\": []}", "zapisała nowsza wersja programu"},
        {"a folder in place of the file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("niepewne-zakupy.json"));
        if (c.content.isEmpty()) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("niepewne-zakupy.json")));
        } else {
            writeFile(path, c.content);
        }
        PurchaseJournal journal(path);
        for (const auto& act : {std::function<void()>([&] { journal.records(); }),
                                std::function<void()>([&] { journal.add(record(kKeyA)); })}) {
            try {
                act();
                ADD_FAILURE() << "no error";
            } catch (const qm::Error& e) {
                EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(path))) << e.what();
                EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.reason))) << e.what();
            }
        }
        if (!c.content.isEmpty()) {
            EXPECT_EQ(readFile(path), c.content);
        }
    }
}

// A record that cannot be read whole is kept as the file holds it and named; the others are read
// and changed as usual. Nothing out of range is converted, and the fields of another version
// survive a rewrite.
TEST(PurchaseJournal, KeepsWhatItCannotReadAndWhatItDoesNotKnow) {
    const struct {
        const char* what;
        const char* record;
        const char* unreadable; // empty: readable
    } cases[] = {
        {"a buyer past 32 bits",
         R"({"database":"db-a","key":"0000000000000000000000000000000C","buyer":4294967296,)"
         R"("article":"Fotel","label":"1/2/3"})",
         "numeru pracownika"},
        {"a buyer that is no whole number",
         R"({"database":"db-a","key":"0000000000000000000000000000000C","buyer":9.5,)"
         R"("article":"Fotel","label":"1/2/3"})",
         "numeru pracownika"},
        {"no article",
         R"({"database":"db-a","key":"0000000000000000000000000000000C","buyer":9,)"
         R"("label":"1/2/3"})",
         "artykułu"},
        {"no key and no transaction",
         R"({"database":"db-a","buyer":9,"article":"Fotel","label":"1/2/3"})", "klucza zapisu"},
        {"not an object", R"("zapis")", "obiektem"},
        {"a record of the previous version",
         R"({"database":"h:/b.fdb","transaction":"281474976710655","buyer":9,)"
         R"("article":"Fotel","label":"1/2/3","noted":"2026-12-13T10:15:00Z"})",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("niepewne-zakupy.json"));
        const QByteArray content = QByteArray(R"({"format": 2, "extra": {"a": 1}, "records": [)") +
                                   c.record + R"(, {"database":"db-a","key":")" + kKeyA.toLatin1() +
                                   R"(","buyer":1,"article":"A","label":"1","future":[1,2]}]})";
        writeFile(path, content);
        PurchaseJournal journal(path);
        auto list = journal.records();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_TRUE(list[0].unreadable.contains(QString::fromUtf8(c.unreadable)))
            << list[0].unreadable.toStdString();
        EXPECT_EQ(list[0].unreadable.isEmpty(), *c.unreadable == 0);
        if (*c.unreadable == 0) {
            EXPECT_EQ(list[0].transaction, 281474976710655);
        }
        // A change removes the readable record and keeps the other as it was.
        journal.change({kKeyA, list[0].id()}, {record(kKeyB)}, true);
        const QJsonObject top = QJsonDocument::fromJson(readFile(path)).object();
        EXPECT_EQ(top.value(QStringLiteral("extra")).toObject().value(QStringLiteral("a")), 1);
        const QJsonArray records = top.value(QStringLiteral("records")).toArray();
        if (*c.unreadable) {
            ASSERT_EQ(records.size(), 2);
            EXPECT_EQ(QJsonDocument::fromJson(QByteArray("[") + c.record + "]").array().at(0),
                      records.at(0));
        } else {
            ASSERT_EQ(records.size(), 1);
        }
        list = journal.records();
        EXPECT_EQ(list.back(), record(kKeyB));
    }
    // Fields of a newer version in a record it keeps survive.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("niepewne-zakupy.json"));
    writeFile(path, QByteArray(R"({"format": 2, "records": [{"database":"db-a","key":")") +
                        kKeyA.toLatin1() +
                        R"(","buyer":1,"article":"A","label":"1","future":[1,2]}]})");
    PurchaseJournal journal(path);
    journal.add(record(kKeyB));
    const QJsonArray records =
        QJsonDocument::fromJson(readFile(path)).object().value(QStringLiteral("records")).toArray();
    EXPECT_EQ(records.at(0).toObject().value(QStringLiteral("future")).toArray().size(), 2);
}

// A program owns its records while it runs; once it has ended, however it ended, another program
// may settle them. The previous version's records have no owner.
TEST(PurchaseJournal, OwnerIsGoneOnlyWhenItsProgramHasEnded) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("niepewne-zakupy.json"));
    auto first = std::make_unique<PurchaseJournal>(path);
    PurchaseJournal second(path);
    const QString owner = first->owner();
    EXPECT_EQ(owner, first->owner());
    EXPECT_EQ(owner.size(), 16);
    EXPECT_NE(second.owner(), owner);
    EXPECT_FALSE(first->ownerGone(owner));
    EXPECT_FALSE(second.ownerGone(owner));
    EXPECT_TRUE(second.ownerGone(QString()));
    EXPECT_TRUE(second.ownerGone(QStringLiteral("FFFFFFFFFFFFFFFF")));
    JournalRecord r = record(kKeyA);
    r.owner = owner;
    first->add(r);
    first.reset();
    EXPECT_TRUE(second.ownerGone(owner));
    // The lock of a program that left a record behind stays; with none left it goes too.
    EXPECT_TRUE(QFile::exists(path + QLatin1Char('.') + owner + QStringLiteral(".lock")));
    const QString mine = second.owner();
    second.remove({kKeyA});
    EXPECT_FALSE(second.ownerGone(mine));
}

TEST(PurchaseJournal, WriteKeysAre128RandomBits) {
    const QString a = qm::counter::randomHex(16), b = qm::counter::randomHex(16);
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a.toUpper());
}

} // namespace
