#pragma once

// What the tests of calls to a server or a line that stops answering share: their database, a
// relay between the connection and the server, and a write of one piece.
#include "db/Catalogue.h"
#include "db/Connection.h"
#include "db/Params.h"
#include "support/Relay.h"
#include "support/TestDatabase.h"
#include "support/WaitUntil.h"

#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace qm::test {

// The database: worker 961, and articles 9701 to 9703 with pieces to spare (9703 takes the writes).
class Deadline : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new TestDatabase(QStringLiteral("deadline"));
        db_->sql(
            QStringLiteral("INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (961, 'Jan');\n"
                           "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                           "(9701, 'K-9701', 'Szezlong 9701', 3, 100);\n"
                           "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                           "(9702, 'K-9702', 'Puf 9702', 3, 100);\n"
                           "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                           "(9703, 'K-9703', 'Lawa 9703', 20, 100);"));
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }

    // The settings of a connection that reaches the server through the relay, with the limit
    // given.
    db::DeploymentSettings throughRelay(int timeoutSeconds) const {
        db::DeploymentSettings s = db_->settings();
        s.port = QString::number(relay.port());
        s.timeoutSeconds = timeoutSeconds;
        return s;
    }

    // The write of one piece of 9703 for worker 961 under the label, set up in the catalogue's
    // write step; the caller executes it.
    static db::Procedure& purchase(db::Catalogue& catalogue, const QString& label) {
        db::Procedure& p = catalogue.ibcspWorkersPurchase;
        p.set(db::in::WorkersPurchase::I_USER_ID, 961);
        p.set(db::in::WorkersPurchase::I_ODWO_ID, QStringLiteral("9703"));
        p.set(db::in::WorkersPurchase::I_LABEL, label);
        p.set(db::in::WorkersPurchase::I_NAME, QStringLiteral("Lawa 9703"));
        return p;
    }

    inline static TestDatabase* db_ = nullptr;
    Relay relay{3050};
};

} // namespace qm::test
