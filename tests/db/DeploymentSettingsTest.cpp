// Deployment settings: pure text handling, no server.
#include "db/DeploymentSettings.h"
#include "db/DbError.h"

#include <gtest/gtest.h>

using namespace qm::db;

// Builds one file with every key set to a value other than its default. The password is enciphered
// with encipherPassword, so the parse must decipher it back to the original text. The leading
// semicolon line must be skipped by the parser.
TEST(DeploymentSettings, ReadsEveryKeyAndDeciphersThePassword) {
    const QString text =
        QStringLiteral(
            "; QXR, Jasienica\n[database]\nserver = 10.1.2.3\nport=3051\npath=/baza/x.fdb\n"
            "user=KASA2\npassword=%1\ncharset=UTF8\ntimeout=45\n\n[statement]\n"
            "place=Jasienica\n"
            "street=ul. Fabryczna 7\npostcode=43-385 Jasienica\n")
            .arg(encipherPassword(QStringLiteral("zażółć")));
    // The second argument names the file; the tests below expect that name in every error text.
    const DeploymentSettings s = DeploymentSettings::parse(text, QStringLiteral("t.ini"));
    // Each value differs from its default, so a key that is not read fails.
    EXPECT_EQ(s.server, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(s.port, QStringLiteral("3051"));
    EXPECT_EQ(s.database, QStringLiteral("/baza/x.fdb"));
    EXPECT_EQ(s.connectionString(), QStringLiteral("10.1.2.3/3051:/baza/x.fdb"));
    EXPECT_EQ(s.user, QStringLiteral("KASA2"));
    EXPECT_EQ(s.password, QStringLiteral("zażółć"));
    EXPECT_EQ(s.charset, QStringLiteral("UTF8"));
    EXPECT_EQ(s.timeoutSeconds, 45);
    EXPECT_EQ(s.placeName, QStringLiteral("Jasienica"));
    EXPECT_EQ(s.employerStreet, QStringLiteral("ul. Fabryczna 7"));
    EXPECT_EQ(s.employerPostcode, QStringLiteral("43-385 Jasienica"));
}

TEST(DeploymentSettings, MissingFileGivesTheDefaults) {
    // A path that cannot be opened yields the built-in defaults instead of an exception.
    const DeploymentSettings s = DeploymentSettings::load(QStringLiteral("/nonexistent/q.ini"));
    EXPECT_EQ(s.port, QStringLiteral("3050"));
    EXPECT_EQ(s.database, QStringLiteral("/baza/quelmora.fdb"));
    EXPECT_EQ(s.user, QStringLiteral("QUELMORA"));
    EXPECT_EQ(s.charset, QStringLiteral("WIN1250"));
    EXPECT_EQ(s.timeoutSeconds, 20);
}

TEST(DeploymentSettings, MalformedFilesAreRefusedWithoutShowingThePassword) {
    // This is the plain password the seventh case writes; no error text may contain it, whichever
    // case failed.
    const QString secret = QStringLiteral("sekret");
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"server=x\n", "wpis poza sekcją"},
        {"[database\n", "niezamknięta"},
        {"[baza]\n", "nieznana sekcja"},
        {"[database]\nhost=x\n", "nieznany klucz"},
        {"[database]\njust text\n", "klucz=wartość"},
        {"[database]\nport=70000\n", "nie jest numerem portu"},
        {"[database]\npassword=sekret\n", "zaszyfrowanej"},
        {"[database]\npassword=enc1:***\n", "uszkodzone"},
        {"[database]\ntimeout=dwadzieścia\n", "od 5 do 600"},
        {"[database]\ntimeout=2\n", "od 5 do 600"},
    };
    // Each text must throw SettingsError naming the reason and the file. 70000 lies above the
    // largest port, 65535, and both a word and 2 fall outside the 5 to 600 range of timeout.
    for (const auto& c : cases) {
        try {
            DeploymentSettings::parse(QString::fromUtf8(c.text), QStringLiteral("q.ini"));
            // Reached only when parse accepted the text.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const SettingsError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.why))) << e.what();
            EXPECT_TRUE(e.text().contains(QStringLiteral("q.ini"))) << e.what();
            EXPECT_FALSE(e.text().contains(secret)) << e.what();
        }
    }
}

// Only WIN1250 and UTF8 are accepted, in either letter case, and the value is kept as written, so
// win1250 stays lowercase; an empty value is refused.
TEST(DeploymentSettings, CharsetIsOneTheConnectionCanUseOrTheFileIsRefused) {
    const struct {
        const char* value;
        bool accepted;
    } cases[] = {
        {"WIN1250", true}, {"win1250", true}, {"UTF8", true},     {"utf8", true},
        {"KOI8R", false},  {"", false},       {"WIN1252", false}, {"UTF16", false},
    };
    for (const auto& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        const QString text = QStringLiteral("[database]\ncharset=%1\n").arg(value);
        try {
            const DeploymentSettings s = DeploymentSettings::parse(text, QStringLiteral("q.ini"));
            EXPECT_TRUE(c.accepted) << "accepted: " << c.value;
            EXPECT_EQ(s.charset, value);
        } catch (const SettingsError& e) {
            EXPECT_FALSE(c.accepted) << e.what();
            for (const QString& part :
                 {QStringLiteral("q.ini"), QStringLiteral("wiersz 2"),
                  QStringLiteral("„charset=%1”").arg(value), QStringLiteral("WIN1250, UTF8")})
                EXPECT_TRUE(e.text().contains(part)) << e.what();
        }
    }
}
