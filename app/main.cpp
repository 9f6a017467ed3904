// Vantorix: the counter program of the Quelmora fair.
//   Vantorix                    the counter
//   Vantorix --check-settings   checks this workstation's deployment settings and exits
#include "shell/SettingsCheck.h"
#include "shell/Startup.h"
#include "shell/TfMainPanel.h"
#include "shell/UnattendedDialogs.h"
#include "ui/QtDialogs.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

// Runs either the settings check or the counter; each path passes its result to endOfProgram,
// whose value becomes the exit code.
int main(int argc, char** argv) {
    // Only one argument that exactly matches selects the check; anything else starts the counter.
    if (argc == 2 && std::strcmp(argv[1], "--check-settings") == 0) {
        // A core application without widgets is enough here, since the check only needs the
        // executable's folder.
        QCoreApplication app(argc, argv);
        return qm::shell::endOfProgram(
            qm::shell::runSettingsCheck(QCoreApplication::applicationDirPath()));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelmora"));
    qm::shell::loadFonts();
    // A missing Qt translation only prints a warning on stderr; startup goes on with English Qt
    // dialogs.
    if (!qm::shell::loadPolishToolkit())
        std::fprintf(stderr, "Vantorix: brak polskich tłumaczeń Qt (pakiet qt6-translations-l10n); "
                             "okna dialogowe Qt będą po angielsku.\n");
    qm::ui::QtDialogs qtDialogs;
    qm::shell::UnattendedDialogs unattended;
    // Both dialog objects are built beforehand, so the chosen reference stays valid through the
    // whole of startUp.
    qm::Dialogs& dialogs = qm::shell::UnattendedDialogs::requested()
                               ? static_cast<qm::Dialogs&>(unattended)
                               : qtDialogs;
    // startUp gets the Qt event loop as a callback that takes the main panel.
    return qm::shell::endOfProgram(
        qm::shell::startUp(dialogs, QApplication::applicationDirPath(),
                           [](qm::shell::TfMainPanel&) { return QApplication::exec(); }));
}
