// libFuzzer target for the deployment settings file; built and run by scripts/fuzz.

#include "db/DeploymentSettings.h"
#include "db/TextCodec.h"

#include <cstdint>
#include <cstdlib>

using qm::db::DeploymentSettings;
using qm::db::SettingsError;

namespace {

bool clean(const QString& value) {
    return value == value.trimmed() && !value.contains(QLatin1Char('\n'));
}

// The settings written back as a file of their own.
QString asFile(const DeploymentSettings& s) {
    return QStringLiteral("[database]\nserver=%1\nport=%2\npath=%3\nuser=%4\npassword=%5\n"
                          "charset=%6\n[statement]\nplace=%7\nstreet=%8\npostcode=%9\n")
        .arg(s.server, s.port, s.database, s.user, qm::db::encipherPassword(s.password), s.charset,
             s.placeName, s.employerStreet, s.employerPostcode);
}

bool same(const DeploymentSettings& a, const DeploymentSettings& b) {
    return a.server == b.server && a.port == b.port && a.database == b.database &&
           a.user == b.user && a.password == b.password && a.charset == b.charset &&
           a.placeName == b.placeName && a.employerStreet == b.employerStreet &&
           a.employerPostcode == b.employerPostcode;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    DeploymentSettings settings;
    try {
        settings = DeploymentSettings::parse(text, QStringLiteral("fuzz.ini"));
    } catch (const SettingsError& e) {
        // Refused with a message naming the file; any other exception ends the run as a crash.
        if (!e.text().contains(QStringLiteral("fuzz.ini")))
            std::abort();
        return 0;
    }
    // Accepted: a usable port and code page, and values as one trimmed line each.
    bool portOk = false;
    const int port = settings.port.toInt(&portOk);
    if (!portOk || port < 1 || port > 65535)
        std::abort();
    qm::db::TextCodec::forCharset(settings.charset);
    for (const QString* v :
         {&settings.server, &settings.port, &settings.database, &settings.user, &settings.charset,
          &settings.placeName, &settings.employerStreet, &settings.employerPostcode})
        if (!clean(*v))
            std::abort();
    // Written back, the same settings are read again; the password survives its cipher.
    if (!same(DeploymentSettings::parse(asFile(settings), QStringLiteral("again.ini")), settings))
        std::abort();
    return 0;
}
