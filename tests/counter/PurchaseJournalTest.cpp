// The workstation's journal of purchase writes whose outcome is not known yet.
#include "counter/PurchaseJournal.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>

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

// Two programs of one user share the file: each change is made on what the files hold, so neither
// loses the other's records; a record leaves only by its own id. What the log says (sent, done)
// counts at once, and a synced rewrite folds it into the journal.
TEST(PurchaseJournal, KeepsEveryRecordOfEveryWriterUntilItIsForgotten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stan/quelmora/niepewne-zakupy.json"));
    PurchaseJournal one(path), two(path);
    EXPECT_TRUE(one.records().empty());
    JournalRecord unsent = record(kKeyB);
    unsent.unsent = true;
    one.note({record(kKeyA)});
    two.note({unsent, record(kKeyB, QStringLiteral("db-b"))});
    auto all = one.records();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], record(kKeyA));
    EXPECT_TRUE(all[1].unsent);
    EXPECT_EQ(all[2], record(kKeyB, QStringLiteral("db-b")));

    two.markSent(kKeyB);
    one.forget({kKeyA});
    const auto viaLog = two.records();
    ASSERT_EQ(viaLog.size(), 2u);
    EXPECT_EQ(viaLog[0].key, kKeyB);
    EXPECT_FALSE(viaLog[0].unsent);
    EXPECT_NE(readFile(path).indexOf(kKeyA.toLatin1()), -1)
        << "the journal itself is not rewritten";

    one.compact();
    EXPECT_EQ(readFile(path).indexOf(kKeyA.toLatin1()), -1);
    EXPECT_TRUE(readFile(one.logPath()).isEmpty());
    EXPECT_EQ(one.records(), viaLog);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

// The log is written without a sync: a crash may leave its last line half-written, or lose
// lines. Neither loses a record; a lost line only brings a record back, to be settled again.
TEST(PurchaseJournal, LogThatACrashCutShortLosesNoRecord) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("niepewne-zakupy.json"));
    PurchaseJournal journal(path);
    JournalRecord unsent = record(kKeyB);
    unsent.unsent = true;
    journal.note({record(kKeyA), unsent});
    const struct {
        const char* what;
        QByteArray log;
        std::set<QString> left;
        bool bSent;
    } cases[] = {
        {"a line cut short", "done " + kKeyA.toLatin1() + "\ndone FFFF", {kKeyB}, false},
        {"a line without its id", "sent \ndone\n", {kKeyA, kKeyB}, false},
        {"other bytes", QByteArray("\xff\x00 x\n", 5), {kKeyA, kKeyB}, false},
        {"the log lost", {}, {kKeyA, kKeyB}, false},
        {"sent, then done",
         "sent " + kKeyB.toLatin1() + "\ndone " + kKeyA.toLatin1() + "\n",
         {kKeyB},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(journal.logPath(), c.log);
        std::set<QString> left;
        for (const JournalRecord& r : journal.records()) {
            left.insert(r.key);
            if (r.key == kKeyB) {
                EXPECT_EQ(r.unsent, !c.bSent);
            }
        }
        EXPECT_EQ(left, c.left);
    }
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
                                std::function<void()>([&] { journal.note({record(kKeyA)}); })}) {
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
        journal.forget({kKeyA, list[0].id()});
        journal.note({record(kKeyB)});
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
    journal.note({record(kKeyB)});
    const QJsonArray records =
        QJsonDocument::fromJson(readFile(path)).object().value(QStringLiteral("records")).toArray();
    EXPECT_EQ(records.at(0).toObject().value(QStringLiteral("future")).toArray().size(), 2);
}

// A program owns its records while it runs; once it has ended, however it ended, another program
// may settle them. The previous version's records have no owner. A program's lock goes when it
// ends leaving no record behind, and stays while a record of it is left.
TEST(PurchaseJournal, OwnerIsGoneOnlyWhenItsProgramHasEnded) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("niepewne-zakupy.json"));
    const auto lockOf = [&](const QString& owner) {
        return path + QLatin1Char('.') + owner + QStringLiteral(".lock");
    };
    auto first = std::make_unique<PurchaseJournal>(path);
    auto second = std::make_unique<PurchaseJournal>(path);
    const QString owner = first->owner();
    EXPECT_EQ(owner, first->owner());
    EXPECT_EQ(owner.size(), 16);
    EXPECT_NE(second->owner(), owner);
    EXPECT_FALSE(first->ownerGone(owner));
    EXPECT_FALSE(second->ownerGone(owner));
    EXPECT_TRUE(second->ownerGone(QString()));
    EXPECT_TRUE(second->ownerGone(QStringLiteral("FFFFFFFFFFFFFFFF")));
    JournalRecord r = record(kKeyA);
    r.owner = owner;
    first->note({r});
    first.reset();
    EXPECT_TRUE(second->ownerGone(owner));
    EXPECT_TRUE(QFile::exists(lockOf(owner)));

    const QString mine = second->owner();
    ASSERT_TRUE(QFile::exists(lockOf(mine)));
    second->forget({kKeyA});
    EXPECT_FALSE(second->ownerGone(mine));
    second.reset();
    EXPECT_FALSE(QFile::exists(lockOf(mine)));
}

// Two processes of one user note and forget records in the same journal at the same time, as
// two programs on one workstation do: the journal's lock keeps every record a process noted and
// did not forget, and none it forgot. (On one thread one after the other, the changes could not
// meet, with or without the lock.)
TEST(PurchaseJournal, TwoProcessesChangingItAtOnceLoseNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("niepewne-zakupy.json"));
    constexpr int kRounds = 60;
    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* name : {"1", "2"}) {
        auto& p = writers.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QM_JOURNAL_WRITER"), path);
        env.insert(QStringLiteral("QM_JOURNAL_WRITER_NAME"), QString::fromLatin1(name));
        env.insert(QStringLiteral("QM_JOURNAL_WRITER_ROUNDS"), QString::number(kRounds));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=PurchaseJournalWriter.*")});
        ASSERT_TRUE(p->waitForStarted(10000));
    }
    for (auto& p : writers) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0);
    }
    // Each writer noted two records a round and forgot the first of them.
    std::set<QString> left;
    for (const JournalRecord& r : PurchaseJournal(path).records())
        left.insert(r.key);
    std::set<QString> expected;
    for (const char* name : {"1", "2"})
        for (int round = 0; round < kRounds; ++round)
            expected.insert(QStringLiteral("%1%2B")
                                .arg(QString::fromLatin1(name))
                                .arg(round, 30, 10, QLatin1Char('0')));
    EXPECT_EQ(left, expected);
}

// The writer of the test above, in a process of its own; skipped unless that test started it.
TEST(PurchaseJournalWriter, NotesAndForgets) {
    const QString path = qEnvironmentVariable("QM_JOURNAL_WRITER");
    if (path.isEmpty())
        GTEST_SKIP() << "run by TwoProcessesChangingItAtOnceLoseNothing";
    const QString name = qEnvironmentVariable("QM_JOURNAL_WRITER_NAME");
    const int rounds = qEnvironmentVariableIntValue("QM_JOURNAL_WRITER_ROUNDS");
    PurchaseJournal journal(path);
    for (int round = 0; round < rounds; ++round) {
        const QString a = QStringLiteral("%1%2A").arg(name).arg(round, 30, 10, QLatin1Char('0'));
        const QString b = QStringLiteral("%1%2B").arg(name).arg(round, 30, 10, QLatin1Char('0'));
        journal.note({record(a), record(b)});
        journal.markSent(a);
        journal.forget({a});
    }
}

TEST(PurchaseJournal, WriteKeysAre128RandomBits) {
    const QString a = qm::counter::randomHex(16), b = qm::counter::randomHex(16);
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a.toUpper());
}

} // namespace
