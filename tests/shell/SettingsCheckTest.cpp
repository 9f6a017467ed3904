// The workstation's settings check against the local server: a good file passes, and each broken
// file gives its own Polish message and a failing exit status.
#include "shell/SettingsCheck.h"
#include "db/DeploymentSettings.h"
#include "support/ScopedEnvironment.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using qm::db::encipherPassword;
using qm::shell::checkSettings;
using qm::shell::runSettingsCheck;
using qm::test::ScopedEnvironment;
using qm::test::TestDatabase;

namespace {

// The edits in the tests below match exact substrings of this text, trailing newlines included, so
// rewording a line here makes writeSettings fail for every case that edits it. %PATH% and
// %PASSWORD% are placeholders that writeSettings fills in for the database in use.
const QString kGoodFile = QStringLiteral("; stanowisko 1\n"
                                         "[database]\n"
                                         "server=127.0.0.1\n"
                                         "port=3050\n"
                                         "path=%PATH%\n"
                                         "user=QUELMORA\n"
                                         "password=%PASSWORD%\n"
                                         "charset=WIN1250\n"
                                         "\n"
                                         "[statement]\n"
                                         "place=Swarzędz\n"
                                         "street=ul. Przemysłowa 14\n"
                                         "postcode=62-020 Swarzędz\n");

// Each test gets its own temporary directory. writeSettings always writes the same file name, so
// each call replaces the file that the previous call wrote.
class SettingsCheckTest : public ::testing::Test {
protected:
    using Edits = std::vector<std::pair<QString, QString>>;

    // The good file with each edit's first text replaced by its second, written as
    // settings.ini; returns its path.
    QString writeSettings(const Edits& edits = {},
                          const TestDatabase& db = TestDatabase::shared()) {
        // Edits run before any placeholder is filled. An edit can therefore bring in %WRONG% or
        // remove %PASSWORD%, and the substitutions below act on the edited text.
        QString text = kGoodFile;
        for (const auto& [from, to] : edits) {
            // An edit whose text is missing fails the test, but the file is still written without
            // that edit.
            EXPECT_TRUE(text.contains(from)) << from.toStdString();
            text.replace(from, to);
        }
        text.replace(QLatin1String("%PATH%"), db.path());
        // Only the enciphered form goes into the file, because the check reports a password
        // written in plain text as a problem.
        text.replace(QLatin1String("%PASSWORD%"), encipherPassword(db.settings().password));
        // A well-formed enciphered password that differs from the database's own, so the file
        // parses and only the login is refused.
        text.replace(QLatin1String("%WRONG%"), encipherPassword(QStringLiteral("nie-to-hasło")));
        const QString path = dir_.filePath(QStringLiteral("settings.ini"));
        QFile file(path);
        // Truncate matters because the file is rewritten in place: a shorter text must not leave
        // the end of an earlier, longer one behind.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written as UTF-8, which the non-ASCII letters in the statement values need.
        file.write(text.toUtf8());
        return path;
    }

    // Runs the check as `Vantorix --check-settings` does, with the file named by the environment.
    static int exitStatus(const QString& path) {
        // runSettingsCheck gets an empty string, so the path reaches it only through this
        // variable, and the variable is set for as long as `deployment` lives.
        const ScopedEnvironment deployment("QUELMORA_DEPLOYMENT", path.toUtf8());
        return runSettingsCheck(QString());
    }

    // Every settings file and directory that the tests create is put here, and QTemporaryDir
    // removes it along with the fixture.
    QTemporaryDir dir_;
};

// Exactly two notes are expected: the file's path, and the date the server returned, which shows
// the check really reached the server.
TEST_F(SettingsCheckTest, GoodFilePassesAfterAskingTheServerForItsDate) {
    const QString path = writeSettings();
    const auto check = checkSettings(path);
    EXPECT_TRUE(check.passed()) << check.problems.join(QLatin1Char('\n')).toStdString();
    // This is an ASSERT rather than an EXPECT so that indexing notes[1] below cannot go out of
    // range.
    ASSERT_EQ(check.notes.size(), 2);
    EXPECT_EQ(check.notes[0], QStringLiteral("Plik ustawień: ") + path);
    EXPECT_TRUE(check.notes[1].contains(QStringLiteral("data serwera: ")))
        << check.notes[1].toStdString();
    EXPECT_EQ(exitStatus(path), 0);
}

// Each broken file, a file that cannot be read, and a database whose user may not call the
// procedures (grants missing, or another database at the path), which the one call the check
// makes catches: one problem, named in Polish, and a failing exit status.
TEST_F(SettingsCheckTest, EachBrokenFileIsNamedInPolishAndFails) {
    // A database of its own with EXECUTE on CURRENT_SERVER_DATE revoked. The file, the login and
    // the path stay valid, so only the procedure call can fail.
    TestDatabase revoked(QStringLiteral("settings-check-revoked"));
    revoked.sql(
        QStringLiteral("REVOKE EXECUTE ON PROCEDURE CURRENT_SERVER_DATE FROM USER QUELMORA;"));
    // The good file with one text replaced.
    const auto edited = [this](const char* from, const char* to) {
        return [this, from, to] {
            return writeSettings({{QString::fromUtf8(from), QString::fromUtf8(to)}});
        };
    };
    // One row per broken input. It holds the name for the trace, a function that produces the
    // file, and a piece of the single problem expected.
    const struct {
        const char* name;
        std::function<QString()> file; // writes the file; its path
        const char* message;
    } cases[] = {
        {"unknown key", edited("user=QUELMORA\n", "user=QUELMORA\nhost=10.0.0.1\n"),
         "nieznany klucz „host” w sekcji [database]"},
        {"unknown section", edited("[statement]", "[drukarka]"), "nieznana sekcja [drukarka]"},
        {"password in plain text", edited("password=%PASSWORD%", "password=quelmora"),
         "hasło nie jest zapisane w postaci zaszyfrowanej"},
        {"no password", edited("password=%PASSWORD%\n", ""), "Brak hasła (password=)"},
        {"server unreachable", edited("port=3050", "port=1"),
         "Serwer bazy danych 127.0.0.1 nie odpowiada na porcie 1"},
        {"unknown server name", edited("server=127.0.0.1", "server=nieznany-serwer.invalid"),
         "Nie można ustalić adresu serwera bazy danych „nieznany-serwer.invalid”"},
        {"wrong password", edited("password=%PASSWORD%", "password=%WRONG%"),
         "Serwer odrzucił logowanie użytkownika QUELMORA"},
        {"no such database", edited("path=%PATH%", "path=/var/lib/quelmora/brak-takiej-bazy.fdb"),
         "Serwer nie może otworzyć bazy danych /var/lib/quelmora/brak-takiej-bazy.fdb"},
        {"no place", edited("place=Swarzędz\n", ""),
         "Brak miejscowości (place=) w sekcji [statement]: wiersz daty oświadczenia "
         "zaczynałby się od „, dnia”."},
        {"empty place", edited("place=Swarzędz", "place=  "),
         "Brak miejscowości (place=) w sekcji [statement]: wiersz daty oświadczenia "
         "zaczynałby się od „, dnia”."},
        {"no street", edited("street=ul. Przemysłowa 14\n", ""), "Brak ulicy pracodawcy"},
        {"no postcode", edited("postcode=62-020 Swarzędz\n", ""), "Brak kodu pocztowego"},
        {"missing file", [this] { return dir_.filePath(QStringLiteral("brak.ini")); },
         "nie istnieje: program przyjąłby ustawienia domyślne"},
        {"a directory",
         [this] {
             // A directory under an .ini name: the path exists, but it cannot be read as a
             // settings file.
             EXPECT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("katalog.ini")));
             return dir_.filePath(QStringLiteral("katalog.ini"));
         },
         "Nie można odczytać pliku ustawień"},
        {"database without the procedure rights", [&] { return writeSettings({}, revoked); },
         "procedura CURRENT_SERVER_DATE nie działa"},
    };
    // The ASSERT on the count returns from the test, so the first case that yields other than one
    // problem stops the remaining cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.file();
        const auto check = checkSettings(path);
        // Exactly one problem per case, which means a broken key or section is not also reported
        // as a failed connection or anything else.
        ASSERT_EQ(check.problems.size(), 1) << check.problems.join(QLatin1Char('\n')).toStdString();
        // Matched with contains, so the wording around the expected fragment, such as the file
        // name, is free to vary.
        EXPECT_TRUE(check.problems[0].contains(QString::fromUtf8(c.message)))
            << check.problems[0].toStdString();
        // runSettingsCheck turns the same problem into exit status 1.
        EXPECT_EQ(exitStatus(path), 1);
    }
}

// Problems of the database and of the statement are all told in one run.
TEST_F(SettingsCheckTest, EveryProblemIsToldAtOnce) {
    // Three edits together: a port with nothing listening, no place, and no postcode. The database
    // problem does not keep the two statement problems from being reported.
    const QString path = writeSettings({{QStringLiteral("port=3050"), QStringLiteral("port=1")},
                                        {QStringLiteral("place=Swarzędz\n"), QString()},
                                        {QStringLiteral("postcode=62-020 Swarzędz\n"), QString()}});
    const auto check = checkSettings(path);
    // The problems come in a fixed order, database first, then place, then postcode, which the
    // indices below rely on.
    ASSERT_EQ(check.problems.size(), 3) << check.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(check.problems[0].contains(QStringLiteral("nie odpowiada")));
    EXPECT_TRUE(check.problems[1].contains(QStringLiteral("Brak miejscowości")));
    EXPECT_TRUE(check.problems[2].contains(QStringLiteral("Brak kodu pocztowego")));
}

} // namespace
