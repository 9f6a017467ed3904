#include "Startup.h"

#include "TerminationSignals.h"
#include "TfMainPanel.h"
#include "db/CallThread.h"
#include "db/DbError.h"
#include "db/FbClient.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace qm::shell {

void loadFonts() {
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

QTranslator* loadPolishToolkit() {
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_pl"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

namespace {

void tellTerminal(const QString& text) {
    std::fprintf(stderr, "Vantorix: %s\n", text.toLocal8Bit().constData());
}

// How long a call given up at its deadline is still waited for when the program ends: an attach
// gives up on its own within its timeout, and any other call at once once its line is closed.
constexpr int kLeftCallsSeconds = 15;

} // namespace

int endOfProgram(int status) {
    if (qm::db::CallThread::leftCallsRunning())
        tellTerminal(QStringLiteral("czekam najwyżej %1 s na zakończenie przerwanego wywołania "
                                    "serwera bazy danych.")
                         .arg(kLeftCallsSeconds));
    if (!qm::db::endClientLibrary(std::chrono::seconds(kLeftCallsSeconds))) {
        tellTerminal(QStringLiteral("przerwane wywołanie serwera bazy danych nie zakończyło się "
                                    "w ciągu %1 s; program kończy pracę bez niego.")
                         .arg(kLeftCallsSeconds));
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

int startUp(Dialogs& dialogs, const QString& executableDir,
            const std::function<int(TfMainPanel&)>& run) {
    // Whatever stops the start (settings, the window's components, the client library, the
    // connection) is shown in the error box and ends the program with 1, before any question.
    const auto refuse = [&](const QString& text) {
        tellTerminal(text);
        dialogs.errorReport(text);
        return 1;
    };
    // The session outlives the window, so every grid's table outlives its view.
    std::unique_ptr<Session> session;
    std::unique_ptr<TfMainPanel> fMainPanel;
    try {
        const db::DeploymentSettings settings =
            db::DeploymentSettings::load(db::DeploymentSettings::locate(executableDir));
        session = std::make_unique<Session>(settings, dialogs);
        fMainPanel = std::make_unique<TfMainPanel>(*session);
        fMainPanel->openConnection();
    } catch (const qm::Error& e) {
        return refuse(e.text());
    } catch (const std::exception& e) {
        return refuse(QString::fromLocal8Bit(e.what()));
    }
    int status = 0;
    {
        const TerminationSignals termination;
        fMainPanel->show();
        status = run(*fMainPanel);
        // A signal ends the program without a box: what can be settled is, the rest stays in the
        // journal for the next start.
        if (termination.received() != 0)
            fMainPanel->leaveOnSignal();
        fMainPanel.reset();
        session.reset();
    }
    return status;
}

} // namespace qm::shell
