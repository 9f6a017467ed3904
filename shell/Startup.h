#pragma once

#include "core/Dialogs.h"

#include <QString>
#include <functional>

class QTranslator;

namespace qm::shell {

class TfMainPanel;

// Makes Tahoma (from Wine's fonts) and the metric-compatible faces known to the application.
void loadFonts();

// The toolkit's own texts in Polish whatever the workstation's locale: Qt's Polish translations
// for the file dialogs, the buttons of the input boxes and the print preview, and the Polish
// locale for the names of months and days in the date pickers' calendars. Returns the installed
// translator (the application owns it), or nullptr when Qt's Polish translations are missing.
QTranslator* loadPolishToolkit();

// The program's start-up: deployment settings, the window with every control, then the
// connection. When the settings are malformed or the database cannot be reached, the error is
// shown and 1 returned before any window or question. Otherwise the window is shown and
// `run` (the message loop) gives the exit status.
int startUp(Dialogs& dialogs, const QString& executableDir,
            const std::function<int(TfMainPanel&)>& run);

// The end of the program, however it ended, once startUp() has returned (the window and the
// session gone, every call ended, the call thread stopped and joined): the calls left to their
// threads after their deadline are waited for, a bounded time that is said on the terminal, and
// the client library's own threads are ended, so that nothing of the program still runs while the
// process exits. When a left call does not end in time, the process ends here without its static
// destructors, which that call's thread could meet. Returns the status to exit with.
int endOfProgram(int status);

} // namespace qm::shell
