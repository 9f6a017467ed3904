// Attaching has a deadline too: the client's connect timeout, from the settings.
#include "shell/Startup.h"
#include "support/Relay.h"
#include "support/ScriptedDialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qm::test;

namespace {

// A server whose address drops every packet: the start ends within the connect deadline with the
// start-up error and status 1.
TEST(StartupDeadline, AttachingToAnAddressThatDropsEveryPacketEndsAtTheConnectDeadline) {
    const BlackHole hole;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("quelmora.ini"));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[database]\nserver=127.0.0.1\nport=%1\npath=/baza/q.fdb\n"
                                  "timeout=5\n")
                       .arg(hole.port())
                       .toUtf8());
    }
    qputenv("QUELMORA_DEPLOYMENT", ini.toUtf8());
    ScriptedDialogs dialogs;
    dialogs.expectError(QStringLiteral("127.0.0.1"));
    QElapsedTimer clock;
    clock.start();
    const int status = qm::shell::startUp(dialogs, dir.path(), [](qm::shell::TfMainPanel&) {
        ADD_FAILURE() << "the window ran";
        return 0;
    });
    qunsetenv("QUELMORA_DEPLOYMENT");
    EXPECT_EQ(status, 1);
    EXPECT_LT(clock.elapsed(), 5000 + 3000);
    dialogs.verify();
}

} // namespace
