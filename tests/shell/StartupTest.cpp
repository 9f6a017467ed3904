// The start of the program: every start failure before the window, and the next start after a
// workstation died in the middle of a purchase write. Such a write forgets nothing: it was noted
// in the journal before it was sent, and the next start settles it and says what became of it.
#include "shell/Startup.h"
#include "counter/HeldWrites.h"
#include "counter/SaleHarness.h"
#include "db/DeploymentSettings.h"
#include "support/Relay.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace qm::test;

namespace {

// Every start that fails before the window (settings that cannot be read or used, a client
// library that cannot be loaded, a database that cannot be reached) shows one error box naming
// what failed, before any question, and ends with status 1 without the window. The settings file
// is the one QUELMORA_DEPLOYMENT names, the client library the one QUELMORA_FBCLIENT names.
TEST(Startup, EveryStartFailureIsOneErrorBoxAndStatusOneBeforeAnyWindow) {
    // A server whose address drops every packet: the start ends at the connect deadline.
    const BlackHole hole;
    const struct {
        const char* what;
        QString settings;
        const char* clientLibrary;
        QStringList shown; // parts of the error box
        int endsWithinMs;  // 0: no bound
    } cases[] = {
        {"unreachable database",
         "[database]\nserver=127.0.0.1\nport=1\npath=/nowhere.fdb\n",
         nullptr,
         {QStringLiteral("127.0.0.1")},
         0},
        {"an address that drops every packet",
         QStringLiteral("[database]\nserver=127.0.0.1\nport=%1\npath=/baza/q.fdb\ntimeout=5\n")
             .arg(hole.port()),
         nullptr,
         {QStringLiteral("127.0.0.1"), QStringLiteral("nie odpowiedział w ciągu 5 s")},
         5000 + 5000},
        {"malformed settings", "[database]\nport=drei\n", nullptr, {QStringLiteral("port")}, 0},
        {"unknown charset",
         "[database]\ncharset=KOI8R\n",
         nullptr,
         {QStringLiteral("„charset=KOI8R”"), QStringLiteral("WIN1250, UTF8")},
         0},
        {"client library missing",
         "[database]\nserver=127.0.0.1\n",
         "/nonexistent/libfbclient.so.2",
         {QStringLiteral("Nie można załadować biblioteki klienta Firebird "
                         "/nonexistent/libfbclient.so.2")},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("quelmora.ini"));
        {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.settings.toUtf8());
        }
        const ScopedEnvironment deployment("QUELMORA_DEPLOYMENT", ini.toUtf8());
        const ScopedEnvironment client("QUELMORA_FBCLIENT",
                                       c.clientLibrary ? std::optional<QByteArray>(c.clientLibrary)
                                                       : std::nullopt);
        ScriptedDialogs dialogs;
        dialogs.expectError(c.shown.front());
        bool ran = false;
        int status = 0;
        QElapsedTimer clock;
        clock.start();
        EXPECT_NO_THROW(status =
                            qm::shell::startUp(dialogs, dir.path(), [&](qm::shell::TfMainPanel&) {
                                ran = true;
                                return 0;
                            }));
        const qint64 ended = clock.elapsed();
        EXPECT_EQ(status, 1);
        EXPECT_FALSE(ran) << "the window ran";
        dialogs.verify();
        ASSERT_EQ(dialogs.shown().size(), 1u) << "no question may come before the error";
        for (const QString& part : c.shown)
            EXPECT_TRUE(dialogs.shown().front().text.contains(part))
                << dialogs.shown().front().text.toStdString();
        if (c.endsWithinMs > 0) {
            EXPECT_LT(ended, c.endsWithinMs);
        }
    }
}

// Without the client library the program itself starts and says which library it misses,
// instead of the system's loader refusing to start it at all.
TEST(Startup, ProgramRunsWithoutTheClientLibraryAndNamesIt) {
    QProcess vantorix;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUELMORA_FBCLIENT"),
               QStringLiteral("/nonexistent/libfbclient.so.2"));
    env.insert(QStringLiteral("QUELMORA_DEPLOYMENT"), QStringLiteral("/nonexistent/quelmora.ini"));
    vantorix.setProcessEnvironment(env);
    vantorix.start(QStringLiteral(QM_VANTORIX), {});
    ASSERT_TRUE(vantorix.waitForStarted(10000));
    QByteArray told;
    for (int i = 0; i < 100 && !told.contains('\n') && vantorix.state() == QProcess::Running; ++i) {
        vantorix.waitForReadyRead(200);
        told += vantorix.readAllStandardError();
    }
    // The error box is up now, waiting for its OK; the status behind it is checked above.
    EXPECT_EQ(vantorix.state(), QProcess::Running)
        << "exit status " << vantorix.exitCode() << ": " << told.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(told).contains(
        QStringLiteral("biblioteki klienta Firebird /nonexistent/libfbclient.so.2")))
        << told.toStdString();
    vantorix.kill();
    vantorix.waitForFinished(10000);
}

constexpr int kWorker = 951;

// The first run, in a process of its own that the test kills: a counter sells one label and
// completes; the test holds the write on the server and kills the process meanwhile.
TEST(CrashRecovery, DISABLED_FirstRunSellsUntilKilled) {
    qm::db::DeploymentSettings settings =
        TestDatabase::settingsFor(qEnvironmentVariable("QM_CRASH_DATABASE"));
    settings.port = qEnvironmentVariable("QM_CRASH_PORT");
    qm::workers::WorkerDirectory directory;
    {
        qm::db::Connection connection(settings);
        qm::db::Catalogue catalogue(connection);
        connection.open();
        ScriptedDialogs dialogs;
        directory.load(catalogue, dialogs);
    }
    SaleStation s(settings, directory, qm::counter::PurchaseJournal::defaultPath());
    s.chooseSellMode();
    s.confirmWorker(QString::number(kWorker));
    s.scan(qEnvironmentVariable("QM_CRASH_LABEL"));
    s.dialogs.expectQuestion(kStatement, false).expectQuestion(kFinish, true);
    s.finalize();
}

TEST(CrashRecovery, WriteOfAKilledProgramIsSettledAtTheNextStart) {
    TestDatabase db("crash");
    db.sql(QStringLiteral("INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (%1, 'Jan');")
               .arg(kWorker));
    const HeldWrites held(db);
    // The first run reaches the server through a relay; a pulled cable leaves the server to end
    // the write on its own, while a program killed with its line whole has the server cancel it.
    const struct {
        const char* what;
        int gate;
        bool cable;
        int key;
        const char* outcome;
        int standing;
        bool startedWhileHeld; // started again at once, while the server still holds the commit
    } cases[] = {
        {"killed while the server ran the write", 2, false, 9601, "NIE ZAPISANY", 0, false},
        {"killed while the server committed it", 3, false, 9602, "NIE ZAPISANY", 0, false},
        {"the cable pulled while the server committed it, then killed", 3, true, 9603,
         "ZAPISANY (nie skanuj go ponownie)", 1, false},
        {"the cable pulled while the server committed it, killed, started again at once", 3, true,
         9604, "ZAPISANY (nie skanuj go ponownie)", 1, true},
        {"the cable pulled while the server ran the write, killed, started again at once", 2, true,
         9605, "NIE ZAPISANY", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = QString::number(c.key);
        const QString label = "1/" + key + "/1";
        db.sql(article(c.key, "Szezlong " + key, 2));
        QTemporaryDir state;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());

        // The first run dies with the write in the server's hands.
        const qint64 before = held.holds();
        auto gate = held.opened(c.gate);
        Relay relay(3050);
        QProcess first;
        QProcessEnvironment firstEnv = env;
        firstEnv.insert(QStringLiteral("QM_CRASH_DATABASE"), db.path());
        firstEnv.insert(QStringLiteral("QM_CRASH_PORT"), QString::number(relay.port()));
        firstEnv.insert(QStringLiteral("QM_CRASH_LABEL"), label);
        first.setProcessEnvironment(firstEnv);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=CrashRecovery.DISABLED_FirstRunSellsUntilKilled"),
             QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(first.waitForStarted(10000));
        EXPECT_TRUE(waitUntil(30000, [&] { return held.holds() > before; }));
        if (c.cable)
            relay.cutWorkstations();
        first.kill();
        first.waitForFinished(10000);
        // The server ends the write: it commits what it was committing, and cancels the write
        // whose workstation it has seen go before the write ended.
        const auto serverDone = [&] {
            const int running = c.startedWhileHeld ? 1 : 0; // a program started meanwhile
            if (c.standing == 0)
                relay.releaseServerSides();
            EXPECT_TRUE(
                waitUntil(30000, [&] { return programAttachments(db) == running + c.standing; }));
            gate.close();
            relay.releaseServerSides();
            EXPECT_TRUE(waitUntil(30000, [&] {
                return programAttachments(db) == running &&
                       standingOfKey(db, c.key).size() == c.standing;
            }));
        };
        if (!c.startedWhileHeld)
            serverDone();
        const qm::counter::PurchaseJournal journal(state.filePath("quelmora/niepewne-zakupy.json"));
        ASSERT_EQ(journal.records().size(), 1u);
        const QString writeKey = journal.records().front().key;
        const auto fenced = [&] {
            return db
                .query(QStringLiteral("SELECT COUNT(*) AS N FROM WRITE_KEYS WHERE WRITE_KEY = '%1' "
                                      "AND FENCED_AT IS NOT NULL;")
                           .arg(writeKey))
                .contains(QRegularExpression(QStringLiteral("N\\s+1")));
        };

        // The next start settles it before its first question.
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("quelmora.ini"));
        {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[database]\nserver=127.0.0.1\nport=3050\npath=%1\n"
                                      "user=QUELMORA\npassword=%2\ncharset=WIN1250\n")
                           .arg(db.path(), qm::db::encipherPassword(db.settings().password))
                           .toUtf8());
        }
        env.insert(QStringLiteral("QUELMORA_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUELMORA_DEPLOYMENT"), ini);
        // Starts the program, expects the notice with the outcome before the first question, and
        // ends it with a signal (once `beforeSignal` has run).
        const auto start = [&](const QString& outcome, const std::function<void()>& beforeSignal) {
            QProcess vantorix;
            vantorix.setProcessEnvironment(env);
            vantorix.start(QStringLiteral(QM_VANTORIX), {});
            ASSERT_TRUE(vantorix.waitForStarted(10000));
            QString told;
            const QString firstQuestion = QStringLiteral("pytanie: Brak danych pracowników");
            waitUntil(30000, [&] {
                vantorix.waitForReadyRead(100);
                told += QString::fromLocal8Bit(vantorix.readAllStandardError());
                return told.contains(firstQuestion) || vantorix.state() != QProcess::Running;
            });
            const QString notice =
                QStringLiteral(
                    "informacja: Przy poprzedniej pracy programu połączenie z bazą danych "
                    "zostało przerwane w trakcie zapisu tych zakupów. Sprawdzono je teraz "
                    "w bazie danych:\npracownik %1: „Szezlong %2” (etykieta „%3”): %4\n")
                    .arg(QString::number(kWorker), key, label, outcome);
            EXPECT_TRUE(told.contains(notice)) << told.toStdString();
            EXPECT_LT(told.indexOf(notice), told.indexOf(firstQuestion));
            beforeSignal();
            // A program that has already ended has no process to signal: kill(0) would signal
            // the test's own process group.
            ASSERT_EQ(vantorix.state(), QProcess::Running) << told.toStdString();
            ASSERT_GT(vantorix.processId(), 0);
            ::kill(pid_t(vantorix.processId()), SIGTERM);
            EXPECT_TRUE(vantorix.waitForFinished(20000));
            EXPECT_EQ(vantorix.exitCode(), 0);
        };
        if (c.startedWhileHeld) {
            // Not known yet: the record stays, and the start after the commit lands tells it.
            start(QStringLiteral("nadal nie wiadomo, bo nie udało się sprawdzić (serwer bazy "
                                 "danych wciąż kończy ten zapis); zostaje w dzienniku stanowiska "
                                 "i zostanie sprawdzony przy następnym uruchomieniu programu"),
                  serverDone);
            // The signal settled the write without a box: a write the server let go is fenced
            // now, and its record stays for the next start to tell.
            EXPECT_EQ(journal.records().size(), 1u);
            EXPECT_EQ(fenced(), c.standing == 0);
        }
        start(QString::fromUtf8(c.outcome), [] {});

        EXPECT_TRUE(journal.records().empty());
        EXPECT_EQ(standingOfKey(db, c.key).size(), c.standing);
    }
}

} // namespace
