/*
 * Builds throwaway Firebird databases for tests and reaches them through external tools. A
 * TestDatabase runs the create-db script under bash for a file named after its name and the
 * process id, and deletes that file when it ends. query() and sql() feed a script to isql-fb as
 * SYSDBA, with the password read from the server's password file. The helper functions parse the
 * listed output by column alias. RestoreOnExit replays statements when it goes out of scope.
 * UncommittedChange keeps an isql-fb session open with a statement run but not committed, and a
 * watchdog thread kills that session if it is held past its time.
 */
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <sys/types.h>

namespace qm::test {

QString sourceDir() {
    return QStringLiteral(QM_SOURCE_DIR);
}

namespace {

// Throws on a failed start, on a run longer than 120 s, or on a nonzero or abnormal exit, always
// with the tool's merged output; otherwise returns that output.
QString run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("cannot start " + program.toStdString());
    if (!input.isEmpty())
        p.write(input);
    // Closing stdin gives the tool the end of its script; without it, a tool that reads until end
    // of input would wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        // The wait after kill lets the output gathered so far be read into the exception.
        p.waitForFinished(10000);
        throw std::runtime_error((program + " " + args.join(' ') + " did not end within 120 s:\n" +
                                  QString::fromUtf8(p.readAll()))
                                     .toStdString());
    }
    const QString out = QString::fromUtf8(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            (program + " " + args.join(' ') + " failed:\n" + out).toStdString());
    return out;
}

} // namespace

QString sysdbaPassword() {
    QFile f(QStringLiteral("/etc/firebird/3.0/SYSDBA.password"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the SYSDBA password file");
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("ISC_PASSWORD=")) {
            // 13 is the length of "ISC_PASSWORD="; a value written in double quotes loses them.
            QByteArray v = line.mid(13).trimmed();
            if (v.startsWith('"') && v.endsWith('"'))
                v = v.mid(1, v.size() - 2);
            return QString::fromUtf8(v);
        }
    }
    throw std::runtime_error("no ISC_PASSWORD in the SYSDBA password file");
}

TestDatabase::TestDatabase(const QString& name, bool demo) {
    // The process id in the name keeps two test programs running at once from sharing a file. Any
    // file left at that path is removed first, so each run starts from a freshly created one.
    path_ = QStringLiteral("/var/lib/quelmora/test-%1-%2.fdb")
                .arg(name)
                .arg(QCoreApplication::applicationPid());
    QFile::remove(path_);
    QStringList args{sourceDir() + QStringLiteral("/scripts/create-db"), path_};
    if (demo)
        args << QStringLiteral("--demo");
    // run() throws when the script fails, so construction fails rather than leaving an object
    // without a database.
    run(QStringLiteral("bash"), args);
}

TestDatabase::~TestDatabase() {
    QFile::remove(path_);
}

qm::db::DeploymentSettings TestDatabase::settingsFor(const QString& path) {
    qm::db::DeploymentSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = QStringLiteral("3050");
    s.database = path;
    s.user = QStringLiteral("QUELMORA");
    // The password comes from the environment, with a default when the variable is unset.
    s.password = qEnvironmentVariable("QUELMORA_DB_PASSWORD", QStringLiteral("quelmora"));
    s.charset = QStringLiteral("WIN1250");
    s.placeName = QStringLiteral("Jasienica");
    s.employerStreet = QStringLiteral("ul. Fabryczna 7");
    s.employerPostcode = QStringLiteral("43-385 Jasienica");
    return s;
}

void TestDatabase::sql(const QString& statements) const {
    // The output is discarded, but a failing statement still throws through run().
    query(statements);
}

QString TestDatabase::query(const QString& select) const {
    // SET LIST ON makes isql print each column as its name followed by its value, which the
    // helpers below parse. The trailing COMMIT keeps every change the script made.
    const QByteArray script = "SET LIST ON;\n" + select.toUtf8() + "\nCOMMIT;\n";
    return run(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"),
                QStringLiteral("UTF8"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                QStringLiteral("-password"), sysdbaPassword(),
                QStringLiteral("localhost/3050:") + path_},
               script);
}

QStringList standingOfKey(const TestDatabase& db, int key) {
    // Each live purchase becomes one "user|label|name" row in ORDER_ID order; cancelled purchases
    // are skipped.
    const QString out = db.query(
        QStringLiteral("SELECT P.USER_ID || '|' || P.LABEL || '|' || P.NAME AS BOUGHT FROM "
                       "PURCHASES P JOIN ARTICLES A ON A.ARTICLE_ID = P.ARTICLE_ID WHERE "
                       "A.ODWO_ID = %1 AND P.CANCELLED_AT IS NULL ORDER BY P.ORDER_ID;")
            .arg(key));
    QStringList rows;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("BOUGHT")))
            rows << line.mid(6).trimmed();
    return rows;
}

int programAttachments(const TestDatabase& db) {
    // Counts only the program user's network attachments, so the SYSDBA session running this query
    // is not counted.
    const QString out = db.query("SELECT COUNT(*) AS N FROM MON$ATTACHMENTS WHERE MON$USER = "
                                 "'QUELMORA' AND MON$REMOTE_PROTOCOL IS NOT NULL;");
    const auto m = QRegularExpression("N\\s+(\\d+)").match(out);
    // Returns -1 when no count line is found in the output.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

RestoreOnExit::~RestoreOnExit() {
    // A destructor must not throw, so a failed restore becomes a test failure instead.
    try {
        db_.sql(statements_);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "what the test changed was not put back: " << e.what();
    }
}

TestDatabase& TestDatabase::shared() {
    // Created on first use and kept until the program exits, so every test in the program shares
    // one database.
    static std::unique_ptr<TestDatabase> db;
    if (!db)
        db = std::make_unique<TestDatabase>(QCoreApplication::applicationName().isEmpty()
                                                ? QStringLiteral("shared")
                                                : QCoreApplication::applicationName());
    return *db;
}

} // namespace qm::test

namespace qm::test {

UncommittedChange::UncommittedChange(const TestDatabase& db, const QString& statement,
                                     int maxHoldMs)
    : isql_(std::make_unique<QProcess>()) {
    isql_->setProcessChannelMode(QProcess::MergedChannels);
    isql_->start(QStringLiteral("isql-fb"),
                 {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                  QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                  sysdbaPassword(), QStringLiteral("localhost/3050:") + db.path()});
    if (!isql_->waitForStarted(10000))
        throw std::runtime_error("cannot start isql-fb");
    // The script has no COMMIT, and SET AUTODDL OFF keeps DDL from committing itself. The marker
    // is built by concatenation, so only the query's result, not the statement text, contains
    // HELDNOW.
    isql_->write("SET AUTODDL OFF;\n" + statement.toUtf8() +
                 ";\nSELECT 'HELD' || 'NOW' FROM RDB$DATABASE;\n");
    QByteArray seen;
    // Reading until the marker appears guarantees the statement has run before the constructor
    // returns; each read may wait 20 s.
    while (!seen.contains("HELDNOW")) {
        if (!isql_->waitForReadyRead(20000))
            throw std::runtime_error("isql-fb did not run: " + seen.toStdString());
        seen += isql_->readAll();
    }
    // A failed statement is recognised by isql's error wording in the output.
    if (seen.contains("Statement failed") || seen.contains("SQLSTATE"))
        throw std::runtime_error("the held change failed: " + seen.toStdString());
    // The process is not touched from the watchdog's thread, only signalled by its id.
    const auto pid = static_cast<pid_t>(isql_->processId());
    watchdog_ = std::thread([this, pid, maxHoldMs] {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a release that came before the wait began; the thread kills the
        // session only if maxHoldMs passes without it.
        if (!released_.wait_for(lock, std::chrono::milliseconds(maxHoldMs),
                                [this] { return ending_; })) {
            expired_ = true;
            ::kill(pid, SIGKILL);
        }
    });
}

UncommittedChange::~UncommittedChange() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // ending_ is set under the lock before the notify, so the watchdog cannot miss it.
        ending_ = true;
    }
    released_.notify_all();
    // Joining first makes expired_ final before it is read.
    watchdog_.join();
    if (expired_)
        ADD_FAILURE() << "another client's uncommitted change was still held after its time ran "
                         "out: something waited for it";
    // The rollback undoes the held change before the session quits; a process that does not end
    // within 20 s is killed.
    isql_->write("ROLLBACK;\nQUIT;\n");
    isql_->closeWriteChannel();
    if (!isql_->waitForFinished(20000))
        isql_->kill();
}

} // namespace qm::test
