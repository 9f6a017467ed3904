// A write transaction as an object, against the real server: ending one that is no longer live
// fails as a lost connection, never as a success; the connection does not attach again while one
// is open; one that goes while still live is rolled back.
#include "db/WriteTransaction.h"
#include "DeadlineHarness.h"
#include "db/Catalogue.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Params.h"
#include "support/Relay.h"
#include "support/TestDatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace qm::db;
using namespace qm::test;

namespace {

class WriteTransactionTest : public Deadline {
protected:
    // The administrator shuts the program's attachments down on the server.
    static void shutDownAttachments() {
        db_->sql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$USER = 'QUELMORA';"));
    }
    // A query of the connection; true when it ran, false when it failed as a lost connection.
    static bool queryRuns(Catalogue& catalogue) {
        Procedure& p = catalogue.ibcspGetProductInfo;
        p.set(qm::db::in::GetProductInfo::I_LABEL, QStringLiteral("9702"));
        try {
            p.open();
            return p.onRow();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.what();
            return false;
        }
    }
};

// However the transaction stopped being live (its attachment let go: the connection closed and
// opened again, or a call given up at its deadline), neither its commit nor its rollback returns
// as a success, and what it wrote stands nowhere; once it has gone, the next query attaches again
// and runs.
TEST_F(WriteTransactionTest, EndingATransactionThatIsNoLongerLiveFailsAsALostConnection) {
    enum class End { Commit, Rollback };
    const struct {
        const char* what;
        // Takes the transaction's attachment away, with the connection and its catalogue.
        std::function<void(Connection&, Catalogue&, Relay&)> loseIt;
    } ways[] = {
        {"the connection closed and opened again",
         [](Connection& c, Catalogue&, Relay&) {
             c.close();
             c.open();
         }},
        {"a query given up at its deadline",
         [](Connection& c, Catalogue& catalogue, Relay& line) {
             line.holdAnswers(true);
             EXPECT_FALSE(queryRuns(catalogue));
             EXPECT_TRUE(c.lost());
             line.holdAnswers(false);
             // The server lets the old attachment go with the transaction.
             EXPECT_TRUE(waitUntil(20000, [] { return programAttachments(*db_) == 0; }));
         }},
    };
    int n = 0;
    for (const auto& way : ways) {
        for (const End end : {End::Commit, End::Rollback}) {
            SCOPED_TRACE(std::string(way.what) + (end == End::Commit ? ", commit" : ", rollback"));
            const QStringList before = standingOfKey(*db_, 9703);
            Connection connection(throughRelay(1));
            Catalogue catalogue(connection);
            connection.setWaitNoticeAfter(60000);
            connection.open();
            {
                WriteTransaction write(connection);
                purchase(catalogue, QStringLiteral("lost/%1").arg(++n)).executeIn(write);
                way.loseIt(connection, catalogue, relay);
                EXPECT_FALSE(write.live());
                EXPECT_FALSE(connection.transactionActive(TransactionRole::OnlySave));
                try {
                    if (end == End::Commit)
                        write.commit();
                    else
                        write.rollback();
                    ADD_FAILURE() << "a transaction that is no longer live ended as a success";
                } catch (const DbError& e) {
                    EXPECT_TRUE(e.isConnectionLost()) << e.what();
                }
                EXPECT_THROW(write.handle(), DbError);
            }
            EXPECT_TRUE(queryRuns(catalogue));
            EXPECT_EQ(standingOfKey(*db_, 9703), before);
        }
    }
}

// The server shuts the attachment down while a write transaction is open: no call attaches again
// while the transaction stands (it would live on the old attachment only), and its commit fails as
// a lost connection; once it has gone, the next query attaches again.
TEST_F(WriteTransactionTest, ConnectionDoesNotAttachAgainWhileAWriteTransactionIsOpen) {
    const QStringList before = standingOfKey(*db_, 9703);
    Connection connection(db_->settings());
    Catalogue catalogue(connection);
    connection.open();
    {
        WriteTransaction write(connection);
        purchase(catalogue, QStringLiteral("shut/1")).executeIn(write);
        shutDownAttachments();
        EXPECT_FALSE(queryRuns(catalogue));
        EXPECT_TRUE(connection.lost());
        // Neither a query nor another write attaches again meanwhile.
        EXPECT_FALSE(queryRuns(catalogue));
        try {
            WriteTransaction another(connection);
            ADD_FAILURE() << "another write transaction started on a lost attachment";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.what();
        }
        EXPECT_EQ(connection.reconnects(), 0);
        try {
            write.commit();
            ADD_FAILURE() << "the commit of a shut-down attachment's transaction succeeded";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.isConnectionLost()) << e.what();
        }
        EXPECT_FALSE(write.live());
        EXPECT_FALSE(queryRuns(catalogue)) << "attached again while the transaction stands";
        EXPECT_EQ(connection.reconnects(), 0);
    }
    EXPECT_TRUE(queryRuns(catalogue));
    EXPECT_EQ(connection.reconnects(), 1);
    EXPECT_EQ(standingOfKey(*db_, 9703), before);
}

// A transaction that goes while still live is rolled back on the server at once: what it wrote
// stands nowhere, and the rows it changed are free for another client's write.
TEST_F(WriteTransactionTest, TransactionThatGoesLiveIsRolledBack) {
    const QStringList before = standingOfKey(*db_, 9703);
    Connection connection(db_->settings());
    Catalogue catalogue(connection);
    connection.open();
    {
        WriteTransaction write(connection);
        purchase(catalogue, QStringLiteral("gone/1")).executeIn(write);
        EXPECT_TRUE(connection.transactionActive(TransactionRole::OnlySave));
    }
    EXPECT_FALSE(connection.transactionActive(TransactionRole::OnlySave));
    EXPECT_EQ(standingOfKey(*db_, 9703), before);
    // Another workstation's write of the same article is not refused for a row still held.
    Connection other(db_->settings());
    Catalogue otherCatalogue(other);
    other.open();
    purchase(otherCatalogue, QStringLiteral("gone/2")).execute();
    EXPECT_EQ(standingOfKey(*db_, 9703), before + QStringList{"961|gone/2|Lawa 9703"});
}

} // namespace
