// Settling a purchase write whose answer was lost, record by record, against the real server:
// each comparison the settling makes decides alone; nothing leaves the journal before the
// operator is told; a database restored to a new file still settles the records written before;
// a journal that cannot be rewritten does not keep the operator from being told.
#include "SaleHarness.h"
#include "counter/PurchaseJournal.h"
#include "db/WriteTransaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstring>

using namespace qm::test;
using qm::counter::JournalRecord;
using qm::counter::PurchaseRecovery;
using qm::counter::WriteOutcome;

namespace {

class Settling : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new TestDatabase("settling");
        db_->sql("INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (981, 'Jan');\n"
                 "INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (982, 'Ewa');\n"
                 "INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (983, 'Ola');\n"
                 "INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (984, 'Piotr');");
        directory_ = new qm::workers::WorkerDirectory(loadedDirectory(*db_));
    }
    static void TearDownTestSuite() {
        delete directory_;
        delete db_;
    }

    // A purchase recorded under a key, as a write whose answer was lost would have left it.
    static QString keyedPurchase(const QString& key, int worker, int article, const QString& name,
                                 const QString& label) {
        return QStringLiteral(
                   "EXECUTE PROCEDURE WORKERS_PURCHASE_WITH_KEY('%1', %2, %3, '%4', '%5');\n")
            .arg(key, QString::number(worker), QString::number(article), label, name);
    }
    static QString line(const JournalRecord& r, const QString& outcome) {
        return QStringLiteral("pracownik %1: „%2” (etykieta „%3”): %4")
            .arg(QString::number(r.buyer), r.articleName, r.labelText, outcome);
    }

    static TestDatabase* db_;
    static qm::workers::WorkerDirectory* directory_;
};

TestDatabase* Settling::db_ = nullptr;
qm::workers::WorkerDirectory* Settling::directory_ = nullptr;

// Four records of one buyer, label and article; only their keys differ, and so does what became
// of each write. Each is settled by its own key: the one with a purchase is recorded, the one whose
// purchase was cancelled since is recorded and released, and the unknown and the fenced one are
// not recorded, for good: the unknown one's key is fenced now, so a write under it is refused;
// the one fenced before stays fenced as it was. Settling removes nothing from the journal; telling
// the operator does, each record once shown.
TEST_F(Settling, KeyedRecordIsSettledByItsKeyAlone) {
    db_->sql(article(9801, "Szezlong 9801", 5));
    SaleStation s(*db_, *directory_);
    const auto record = [&] {
        JournalRecord r = s.recovery.newWrite(981, "Szezlong 9801", "1/9801/1");
        r.unsent = false;
        return r;
    };
    const auto fencedAt = [&](const QString& key) {
        return db_->query(QStringLiteral("SELECT FENCED_AT FROM WRITE_KEYS WHERE WRITE_KEY = "
                                         "'%1';")
                              .arg(key));
    };
    const struct {
        const char* what;
        JournalRecord record;
        const char* before; // SQL, %1 for the record's key
        WriteOutcome outcome;
        const char* told;
    } cases[] = {
        {"its key stands with a purchase", record(), "", WriteOutcome::Recorded,
         "ZAPISANY (nie skanuj go ponownie)"},
        {"its purchase released since", record(),
         "UPDATE PURCHASES SET CANCELLED_AT = CURRENT_TIMESTAMP WHERE WRITE_KEY = '%1';",
         WriteOutcome::Released,
         "ZAPISANY, ale ten zakup cofnięto potem na innym stanowisku (nie skanuj go ponownie)"},
        {"its key unknown to the server", record(), nullptr, WriteOutcome::NotRecorded,
         "NIE ZAPISANY"},
        {"its key fenced before", record(),
         "INSERT INTO WRITE_KEYS (WRITE_KEY, FENCED_AT) VALUES ('%1', TIMESTAMP '2026-12-01 "
         "08:00:00');",
         WriteOutcome::NotRecorded, "NIE ZAPISANY"},
    };
    std::vector<JournalRecord> records;
    QStringList told{PurchaseRecovery::kDropped};
    for (const auto& c : cases) {
        if ((c.before && !*c.before) || c.outcome == WriteOutcome::Released)
            db_->sql(keyedPurchase(c.record.key, 981, 9801, "Szezlong 9801", "1/9801/1"));
        if (c.before && *c.before)
            db_->sql(QString::fromUtf8(c.before).arg(c.record.key));
        records.push_back(c.record);
        told << line(c.record, QString::fromUtf8(c.told));
    }
    s.recovery.note(records);
    const QString fencedBefore = fencedAt(cases[3].record.key);

    const std::vector<qm::counter::SettledPurchase> settled = s.recovery.settle(records);
    ASSERT_EQ(settled.size(), std::size(cases));
    for (size_t i = 0; i < settled.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(settled[i].outcome, cases[i].outcome);
    }
    EXPECT_THROW(
        db_->sql(keyedPurchase(cases[2].record.key, 981, 9801, "Szezlong 9801", "1/9801/1")),
        std::runtime_error);
    EXPECT_EQ(fencedAt(cases[3].record.key), fencedBefore);
    EXPECT_EQ(s.journal.records().size(), std::size(cases));

    s.dialogs.expectInformation(told.join('\n'));
    s.recovery.tell(PurchaseRecovery::kDropped, settled);
    s.dialogs.verify();
    EXPECT_TRUE(s.journal.records().empty());
    EXPECT_EQ(labelsBoughtBy(s.catalogue, 981), QStringList{"1/9801/1"});
}

// A journal of the previous version names a write by the number of its transaction. The server
// finds the purchase of that transaction with the same buyer, label and article, cancelled or
// not: each of the three differing alone settles as not recorded; one cancelled since at another
// workstation is recorded and released. A write whose transaction the server still holds is not
// known yet, never not recorded, and settles as what its transaction does.
TEST_F(Settling, RecordOfThePreviousFormatIsSettledByTransactionLabelAndArticle) {
    db_->sql(article(9811, "Szezlong 9811", 5) + article(9811, "Pufa 9811", 5) +
             "INSERT INTO PURCHASES (USER_ID, ARTICLE_ID, LABEL, NAME, WRITE_TRANSACTION) SELECT "
             "982, ARTICLE_ID, '1/9811/1', NAME, 700001 FROM ARTICLES WHERE ODWO_ID = 9811 AND "
             "NAME = 'Szezlong 9811';\n"
             "INSERT INTO PURCHASES (USER_ID, ARTICLE_ID, LABEL, NAME, WRITE_TRANSACTION, "
             "CANCELLED_AT) SELECT 982, ARTICLE_ID, '1/9811/3', NAME, 700003, CURRENT_TIMESTAMP "
             "FROM ARTICLES WHERE ODWO_ID = 9811 AND NAME = 'Szezlong 9811';");
    QTemporaryDir dir;
    const QString path = dir.filePath("niepewne-zakupy.json");
    SaleStation s(db_->settings(), *directory_, path);

    // Another program of the previous version writes the label 1/9811/4 and has not committed.
    qm::db::Connection old(db_->settings());
    old.open();
    qm::db::Catalogue oldCatalogue(old);
    auto held = std::make_unique<qm::db::WriteTransaction>(old);
    oldCatalogue.ibcspWorkersPurchase.set(qm::db::in::WorkersPurchase::I_USER_ID, 982);
    oldCatalogue.ibcspWorkersPurchase.set(qm::db::in::WorkersPurchase::I_ODWO_ID, "9811");
    oldCatalogue.ibcspWorkersPurchase.set(qm::db::in::WorkersPurchase::I_LABEL, "1/9811/4");
    oldCatalogue.ibcspWorkersPurchase.set(qm::db::in::WorkersPurchase::I_NAME, "Szezlong 9811");
    oldCatalogue.ibcspWorkersPurchase.executeIn(*held);
    const QString heldTransaction =
        db_->query("SELECT T.MON$TRANSACTION_ID AS HELD FROM MON$TRANSACTIONS T JOIN "
                   "MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = T.MON$ATTACHMENT_ID WHERE "
                   "A.MON$USER = 'QUELMORA' AND T.MON$READ_ONLY = 0 AND T.MON$AUTO_COMMIT = 0;")
            .section(QRegularExpression("\\s+"), 2, 2);
    ASSERT_GT(heldTransaction.toLongLong(), 0);

    const struct {
        const char* what;
        QString transaction;
        const char* label;
        const char* article;
        WriteOutcome outcome;
    } cases[] = {
        {"the write stands", "700001", "1/9811/1", "Szezlong 9811", WriteOutcome::Recorded},
        {"another transaction", "700002", "1/9811/1", "Szezlong 9811", WriteOutcome::NotRecorded},
        {"another label", "700001", "1/9811/2", "Szezlong 9811", WriteOutcome::NotRecorded},
        {"another article", "700001", "1/9811/1", "Pufa 9811", WriteOutcome::NotRecorded},
        {"cancelled since at another workstation", "700003", "1/9811/3", "Szezlong 9811",
         WriteOutcome::Released},
        {"its transaction still in the server's hands", heldTransaction, "1/9811/4",
         "Szezlong 9811", WriteOutcome::Unknown},
    };
    QJsonArray list;
    for (const auto& c : cases)
        list.append(QJsonObject{{"database", s.connection.databaseLocation()},
                                {"transaction", c.transaction},
                                {"buyer", 982},
                                {"article", c.article},
                                {"label", c.label},
                                {"noted", "2026-05-04T10:00:00Z"}});
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"format", 1}, {"records", list}}).toJson());
    }

    std::vector<qm::counter::SettledPurchase> settled = s.recovery.settle(s.recovery.leftovers());
    ASSERT_EQ(settled.size(), std::size(cases));
    for (size_t i = 0; i < settled.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(settled[i].record.transaction, cases[i].transaction.toLongLong());
        EXPECT_EQ(settled[i].outcome, cases[i].outcome);
    }
    EXPECT_EQ(settled.back().reason, "serwer bazy danych wciąż kończy ten zapis");

    // The held write commits: now it is recorded.
    held->commit();
    held.reset();
    settled = s.recovery.settle({settled.back().record});
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome, WriteOutcome::Recorded);
}

// The database is backed up and restored to a new file under a new path, as after a lost disk:
// the records written before are settled against it, since it keeps its identity: the write
// that stands as recorded, the one that never reached the server as not recorded.
TEST_F(Settling, RestoredDatabaseSettlesTheRecordsWrittenBefore) {
    db_->sql(article(9821, "Szezlong 9821", 5) + article(9822, "Szezlong 9822", 5));
    QTemporaryDir dir;
    const QString journalPath = dir.filePath("niepewne-zakupy.json");
    std::vector<JournalRecord> records;
    {
        SaleStation s(db_->settings(), *directory_, journalPath);
        records = {s.recovery.newWrite(983, "Szezlong 9821", "1/9821/1"),
                   s.recovery.newWrite(983, "Szezlong 9822", "1/9822/1")};
        s.recovery.note(records);
        for (const JournalRecord& r : records)
            s.recovery.markSent(r);
    }
    db_->sql(keyedPurchase(records[0].key, 983, 9821, "Szezlong 9821", "1/9821/1"));

    const QString backup = dir.filePath("kopia.fbk");
    const QString restored = QStringLiteral("/var/lib/quelmora/test-restored-%1.fdb")
                                 .arg(QCoreApplication::applicationPid());
    QFile::remove(restored);
    const auto gbak = [](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ISC_USER", "SYSDBA");
        env.insert("ISC_PASSWORD", sysdbaPassword());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("gbak", args);
        const bool ended = p.waitForFinished(120000);
        EXPECT_TRUE(ended && p.exitCode() == 0) << p.readAll().toStdString();
    };
    gbak({"-b", "localhost/3050:" + db_->path(), backup});
    gbak({"-c", backup, "localhost/3050:" + restored});
    {
        SaleStation s(TestDatabase::settingsFor(restored), *directory_, journalPath);
        s.dialogs.expectInformation(QStringList{kAtStart,
                                                line(records[0], "ZAPISANY (nie skanuj go "
                                                                 "ponownie)"),
                                                line(records[1], "NIE ZAPISANY")}
                                        .join('\n'));
        s.recovery.settleAtStart();
        s.dialogs.verify();
        EXPECT_TRUE(s.journal.records().empty());
        EXPECT_EQ(labelsBoughtBy(s.catalogue, 983), QStringList{"1/9821/1"});
    }
    QFile::remove(restored);
}

// The journal's folder cannot be written while the records are settled (made immutable: even
// root cannot create a file in it). The operator is told every outcome all the same, then that
// the journal could not take them, with its path and the reason; the records stay, and settle
// the same way once the folder can be written again.
TEST_F(Settling, OutcomesAreToldWhenTheJournalCannotBeRewritten) {
    db_->sql(article(9831, "Szezlong 9831", 5) + article(9832, "Szezlong 9832", 5));
    QTemporaryDir dir;
    const QString folder = dir.filePath("stan");
    const QString journalPath = folder + "/niepewne-zakupy.json";
    SaleStation s(db_->settings(), *directory_, journalPath);
    const std::vector<JournalRecord> records = {
        s.recovery.newWrite(984, "Szezlong 9831", "1/9831/1"),
        s.recovery.newWrite(984, "Szezlong 9832", "1/9832/1")};
    s.recovery.note(records);
    for (const JournalRecord& r : records)
        s.recovery.markSent(r);
    // The log goes, so that the next line of it would be a new file in the folder.
    s.journal.compact();
    ASSERT_TRUE(QFile::remove(s.journal.logPath()));
    db_->sql(keyedPurchase(records[0].key, 984, 9831, "Szezlong 9831", "1/9831/1"));
    const QString outcomes =
        QStringList{kAtClose, line(records[0], "ZAPISANY (nie skanuj go ponownie)"),
                    line(records[1], "NIE ZAPISANY")}
            .join('\n');

    const auto chattr = [&](const char* flag) {
        return QProcess::execute("chattr", {flag, folder}) == 0;
    };
    ASSERT_TRUE(chattr("+i"));
    s.dialogs.expectInformation(outcomes).expectInformation(
        QStringLiteral("Wyniku sprawdzenia nie zapisano w dzienniku stanowiska: Nie można zapisać "
                       "dziennika niepewnych zakupów %1: %2. Zapisy zostają w dzienniku i przy "
                       "następnym sprawdzeniu dadzą ten sam wynik.")
            .arg(s.journal.logPath(), QString::fromLocal8Bit(std::strerror(EPERM))));
    s.run([&] { s.counter.settleBeforeClose(true); });
    s.dialogs.verify();
    EXPECT_TRUE(chattr("-i"));
    EXPECT_EQ(s.journal.records().size(), 2u);

    s.dialogs.expectInformation(outcomes);
    s.run([&] { s.counter.settleBeforeClose(true); });
    s.dialogs.verify();
    EXPECT_TRUE(s.journal.records().empty());
    EXPECT_EQ(labelsBoughtBy(s.catalogue, 984), QStringList{"1/9831/1"});
}

} // namespace
