// The connection against the real server: attaching again after the server shut the attachment
// down, and what an attach that cannot happen says.
#include "db/Catalogue.h"
#include "db/DbError.h"
#include "db/FbClient.h"
#include "db/Params.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <malloc.h>
#include <map>
#include <optional>
#include <thread>

using namespace qm::db;
using qm::test::TestDatabase;

namespace {

// An administrator shuts the program's attachment down on the server. A query attaches again and
// runs once more, whether its statement was prepared on the old attachment or not, and keeps the
// results the other components hold; a write is never sent twice: it fails by code, records
// nothing, and the next write attaches again first.
TEST(Connection, AttachmentShutDownByTheServerIsAttachedAgain) {
    TestDatabase db(QStringLiteral("cut"));
    db.sql(QStringLiteral("INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                          "(7410, 'F-1', 'Fotel Ćmielów', 3, 250);"));
    Connection c(db.settings());
    c.open();
    Catalogue cat(c);
    const auto cut = [&] {
        db.sql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'QUELMORA';"));
    };
    cat.ibcspCurrentServerDate.open(); // prepared on the first attachment
    cat.ibcspGetProductInfo.set(qm::db::in::GetProductInfo::I_LABEL, QStringLiteral("7410"));

    for (Procedure* p : {&cat.ibcspCurrentServerDate, &cat.ibcspGetProductInfo}) {
        SCOPED_TRACE(p->name());
        cut();
        const int before = c.reconnects();
        p->open();
        EXPECT_EQ(c.reconnects(), before + 1);
        EXPECT_TRUE(p->onRow());
    }
    EXPECT_EQ(cat.ibcspGetProductInfo.asText(col::kName), QStringLiteral("Fotel Ćmielów"));
    cut();
    cat.ibcspCurrentServerDate.open();
    EXPECT_EQ(cat.ibcspGetProductInfo.asText(col::kName), QStringLiteral("Fotel Ćmielów"))
        << "another component's result was lost with the attachment";

    const auto buy = [&](const QString& label) {
        Procedure& p = cat.ibcspWorkersPurchase;
        p.set(qm::db::in::WorkersPurchase::I_USER_ID, 501);
        p.set(qm::db::in::WorkersPurchase::I_ODWO_ID, QStringLiteral("7410"));
        p.set(qm::db::in::WorkersPurchase::I_LABEL, label);
        p.set(qm::db::in::WorkersPurchase::I_NAME, QStringLiteral("Fotel Ćmielów"));
        p.execute();
    };
    const auto recorded = [&] {
        return db.query(QStringLiteral("SELECT LABEL FROM PURCHASES ORDER BY ORDER_ID;"))
            .simplified();
    };
    cut();
    try {
        buy(QStringLiteral("1/7410/cut"));
        FAIL() << "a write ran on a shut-down attachment";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isConnectionLost()) << e.what();
        EXPECT_FALSE(e.isLockConflict() || e.isConversionError()) << e.what();
    }
    EXPECT_TRUE(recorded().isEmpty()) << recorded().toStdString();
    EXPECT_TRUE(c.lost());
    buy(QStringLiteral("1/7410/next"));
    EXPECT_FALSE(c.lost());
    EXPECT_EQ(recorded(), QStringLiteral("LABEL 1/7410/next"));
    EXPECT_EQ(
        db.query(QStringLiteral("SELECT AMOUNT FROM ARTICLES WHERE ODWO_ID = 7410;")).simplified(),
        QStringLiteral("AMOUNT 2"));
}

TEST(Connection, MissingClientLibraryIsNamedInTheError) {
    for (const QString& path : {QStringLiteral("/nonexistent/libfbclient.so.2"),
                                QStringLiteral("libc.so.6")}) { // loads, but is no client
        try {
            loadClientLibrary(path);
            FAIL() << "loaded: " << path.toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(
                QStringLiteral("Nie można załadować biblioteki klienta Firebird %1").arg(path)))
                << e.what();
            EXPECT_EQ(e.code(), 0);
        }
    }
}

TEST(Connection, UnreachableServerGivesTheClientsText) {
    DeploymentSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = QStringLiteral("1"); // nothing listens there
    s.password = QStringLiteral("tajne-hasło-123");
    Connection c(s);
    try {
        c.open();
        FAIL() << "connected to nothing";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.text().isEmpty());
        EXPECT_FALSE(e.text().contains(s.password));
        EXPECT_TRUE(e.isConnectionLost() || e.hasCode(isc_network_error)) << e.what();
    }
    EXPECT_FALSE(c.isOpen());
}

} // namespace
