#include "Startup.h"

#include "TerminationSignals.h"
#include "TfMainPanel.h"
#include "db/DbError.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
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

} // namespace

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
    const TerminationSignals termination;
    fMainPanel->show();
    const int status = run(*fMainPanel);
    // A signal ends the program without a box: what can be settled is, the rest stays in the
    // journal for the next start.
    if (termination.received() != 0)
        fMainPanel->leaveOnSignal();
    return status;
}

} // namespace qm::shell
