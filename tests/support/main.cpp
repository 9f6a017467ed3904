#include "db/CallThread.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test program runs with a real (offscreen) application object, so that windows, fonts and
// painters behave as in the program.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The workstation's state (the journal of unresolved purchase writes) goes to a folder of the
    // run's own unless the caller named one.
    QTemporaryDir state;
    if (qEnvironmentVariableIsEmpty("XDG_STATE_HOME"))
        qputenv("XDG_STATE_HOME", state.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).baseName());
    const int result = RUN_ALL_TESTS();
    // Calls given up at their deadline may still be ending on threads of their own; the program
    // ends once they have, so that nothing ends while the leak checker looks at the process.
    qm::db::CallThread::endLeftCalls(std::chrono::seconds(30));
    return result;
}
