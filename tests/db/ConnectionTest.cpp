// The connection against the real server: attaching again after the server shut the attachment
// down, what an attach that cannot happen says, and the deadline of every call: the waiting box,
// the call given up at the limit or when the operator stops waiting, and the next call attaching
// again.
#include "db/Connection.h"
#include "DeadlineHarness.h"
#include "db/Catalogue.h"
#include "db/DbError.h"
#include "db/FbClient.h"
#include "db/Params.h"
#include "db/WriteTransaction.h"
#include "support/Relay.h"
#include "support/ScriptedDialogs.h"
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
using namespace qm::test;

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

const QString kWaiting =
    QStringLiteral("Stanowisko czeka na odpowiedź serwera bazy danych. Jeśli nie nadejdzie w "
                   "ciągu 5 s, połączenie zostanie uznane za przerwane.");
constexpr int kNoticeAfterMs = 1000;
constexpr int kLimitMs = 5000;

// No answer comes to a lookup, a write and a listing: the waiting box comes after its delay, and
// the call is given up as a lost connection at the limit, or when the operator stops waiting.
// Once the line is back the next call attaches again; the write given up is recorded nowhere,
// the next one once.
TEST_F(Deadline, CallWithoutAnAnswerShowsTheBoxAndIsGivenUpAtTheLimit) {
    enum class Call { Lookup, Write, Listing };
    const struct {
        const char* what;
        Call call;
        int stopWaitingAfterMs; // the operator stops waiting; never when negative
    } cases[] = {
        {"a lookup", Call::Lookup, -1},
        {"a write", Call::Write, -1},
        {"a listing", Call::Listing, -1},
        {"a lookup, the operator stops waiting", Call::Lookup, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = standingOfKey(*db_, 9703);
        ScriptedDialogs dialogs;
        QElapsedTimer clock;
        dialogs.setWaitClock(&clock);
        dialogs.stopWaitingAfter(c.stopWaitingAfterMs);
        Connection connection(throughRelay(kLimitMs / 1000));
        Catalogue catalogue(connection);
        connection.setWaiting(&dialogs);
        connection.setWaitNoticeAfter(kNoticeAfterMs);
        connection.open();
        Procedure& lookup = catalogue.ibcspGetProductInfo;
        lookup.set(qm::db::in::GetProductInfo::I_LABEL, QStringLiteral("9702"));

        // The server runs the write, but its answer, like every other, is kept back on the way.
        std::optional<WriteTransaction> write;
        if (c.call == Call::Write)
            write.emplace(connection);
        relay.holdAnswers(true);
        clock.start();
        try {
            if (c.call == Call::Lookup)
                lookup.open();
            else if (c.call == Call::Write)
                purchase(catalogue, QStringLiteral("1/9703/1")).executeIn(*write);
            else
                catalogue.ibcspGetWorkersOrders.open();
            ADD_FAILURE() << "the call ended without an answer";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.what();
        }
        const qint64 ended = clock.elapsed();
        ASSERT_EQ(dialogs.waits().size(), 1u);
        EXPECT_EQ(dialogs.waits()[0].text, kWaiting);
        EXPECT_GE(dialogs.waits()[0].shownAtMs, kNoticeAfterMs - 50);
        EXPECT_LT(dialogs.waits()[0].shownAtMs, kNoticeAfterMs + 1500);
        if (c.stopWaitingAfterMs < 0) {
            EXPECT_GE(ended, kLimitMs - 50);
            EXPECT_LT(ended, kLimitMs + 3000);
        } else {
            EXPECT_LT(ended, kNoticeAfterMs + c.stopWaitingAfterMs + 2000);
        }
        EXPECT_TRUE(connection.lost());
        write.reset();

        // The line is back: the next call attaches again.
        relay.holdAnswers(false);
        if (c.call == Call::Write) {
            // The server has let the write go with its attachment.
            EXPECT_TRUE(waitUntil(20000, [&] { return programAttachments(*db_) == 0; }));
            purchase(catalogue, QStringLiteral("2/9703/2")).execute();
            EXPECT_EQ(standingOfKey(*db_, 9703), before + QStringList{"961|2/9703/2|Lawa 9703"});
        } else {
            lookup.open();
            ASSERT_EQ(lookup.readCount(col::kCountAmountOfArticles), 1);
            EXPECT_EQ(lookup.asText(col::kName), QStringLiteral("Puf 9702"));
        }
        EXPECT_EQ(connection.reconnects(), 1);
        EXPECT_FALSE(connection.lost());
        EXPECT_EQ(dialogs.waits().size(), 1u);
    }
}

// An address that drops every packet: the way to it is tried on the call thread, so the waiting
// box comes within its delay, and its button ends the wait at once.
TEST_F(Deadline, UnreachableServerShowsTheBoxWithinItsDelayAndItsButtonEndsTheWait) {
    const BlackHole hole;
    const struct {
        const char* what;
        int stopWaitingAfterMs; // never when negative
    } cases[] = {{"the operator stops waiting", 300}, {"the deadline passes", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qm::db::DeploymentSettings settings = db_->settings();
        settings.port = QString::number(hole.port());
        settings.timeoutSeconds = 3;
        ScriptedDialogs dialogs;
        QElapsedTimer clock;
        dialogs.setWaitClock(&clock);
        dialogs.stopWaitingAfter(c.stopWaitingAfterMs);
        qm::db::Connection connection(settings);
        connection.setWaiting(&dialogs);
        connection.setWaitNoticeAfter(500);
        clock.start();
        QString error;
        try {
            connection.open();
        } catch (const qm::db::DbError& e) {
            error = e.text();
        }
        const qint64 ended = clock.elapsed();
        EXPECT_FALSE(connection.isOpen());
        ASSERT_EQ(dialogs.waits().size(), 1u);
        EXPECT_GE(dialogs.waits()[0].shownAtMs, 450);
        EXPECT_LT(dialogs.waits()[0].shownAtMs, 500 + 700);
        if (c.stopWaitingAfterMs >= 0) {
            EXPECT_TRUE(error.startsWith("Przerwano oczekiwanie")) << error.toStdString();
            EXPECT_LT(ended, dialogs.waits()[0].shownAtMs + c.stopWaitingAfterMs + 1000);
        } else {
            EXPECT_TRUE(error.contains("nie odpowiedział w ciągu 3 s")) << error.toStdString();
            EXPECT_GE(ended, 3000 - 50);
            EXPECT_LT(ended, 3000 + 1500);
        }
    }
}

} // namespace

namespace {

// A call given up at its deadline lets the attachment go; the connection is then closed and
// opened again. The new attachment is the connection's own: the next call runs on it without
// attaching once more, and nothing of it is left on the server.
TEST_F(Deadline, ConnectionOpenedAgainAfterAGivenUpCallKeepsItsNewAttachment) {
    Connection c(throughRelay(5));
    c.open();
    Catalogue cat(c);
    relay.holdAnswers(true);
    Procedure& lookup = cat.ibcspGetProductInfo;
    lookup.set(in::GetProductInfo::I_LABEL, QStringLiteral("9701"));
    EXPECT_THROW(lookup.open(), DbError);
    relay.holdAnswers(false);
    relay.releaseServerSides();
    EXPECT_TRUE(c.lost());
    c.close();
    c.open();
    EXPECT_FALSE(c.lost());
    lookup.open();
    EXPECT_TRUE(lookup.onRow());
    EXPECT_EQ(c.reconnects(), 0);
    c.close();
    EXPECT_TRUE(waitUntil(20000, [&] { return programAttachments(*db_) == 0; }));
}

} // namespace
