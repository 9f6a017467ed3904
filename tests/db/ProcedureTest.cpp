// A procedure component: its statement text, and the query and write steps against the real
// server (the ways of reading a row, a long result's memory, a refused commit).
#include "core/GridTable.h"
#include "db/Catalogue.h"
#include "db/DbError.h"
#include "db/FbClient.h"
#include "db/Params.h"
#include "support/Relay.h"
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

TEST(PositionalSql, NamedMarkersBecomeQuestionMarksInOrder) {
    std::vector<std::string> names;
    EXPECT_EQ(positionalSql("EXECUTE PROCEDURE P(:I_A, :I_B, ':I_C')", names),
              "EXECUTE PROCEDURE P(?, ?, ':I_C')");
    EXPECT_EQ(names, (std::vector<std::string>{"I_A", "I_B"}));
}

// The walk reads the row it stands on the same every way: by name, by a column found once, as
// text into a buffer that held another, into a grid's cell; values of several columns at once.
// A value taken out of its row reads as null there from then on, and only there.
TEST(QueryStep, EveryWayOfReadingARowGivesTheSameValues) {
    TestDatabase db(QStringLiteral("row-reading"));
    db.sql(QStringLiteral("INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) "
                          "VALUES (7600, 'S-1', 'Sofa Łódź', 3, 1299.5);\n"
                          "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) "
                          "VALUES (7600, NULL, 'Fotel', 1, 499);\n"));
    Connection c(db.settings());
    c.open();
    Catalogue cat(c);
    Procedure& p = cat.ibcspGetProductInfo;
    p.set(in::GetProductInfo::I_LABEL, QStringLiteral("7600"));
    p.open();
    ASSERT_EQ(p.readCount(col::kCountAmountOfArticles), 2);
    const Procedure::Column name = p.columnOf(col::kName);
    const Procedure::Column code = p.columnOf(col::kCode);
    const Procedure::Column price = p.columnOf(col::kPrice);
    const Procedure::Column amount = p.columnOf(col::kAmount);
    EXPECT_THROW(p.columnOf("NO_SUCH_COLUMN"), DbError);
    const struct {
        QString name, code, price;
        int amount;
    } rows[] = {{QStringLiteral("Sofa Łódź"), QStringLiteral("S-1"), QStringLiteral("1299,50"), 3},
                {QStringLiteral("Fotel"), QString(), QStringLiteral("499,00"), 1}};
    qm::GridTable grid({{QStringLiteral("N")}, {QStringLiteral("K")}, {QStringLiteral("C")}});
    QString text = QStringLiteral("a longer text the buffer held before");
    for (int r = 0; r < 2; ++r) {
        if (r > 0) {
            ASSERT_TRUE(p.next());
        }
        const Value& byName = p.value(col::kName);
        const Value& priceValue = p.value(price);
        EXPECT_EQ(byName.text, rows[r].name);
        EXPECT_EQ(priceValue.render(), rows[r].price);
        EXPECT_EQ(p.value(name).text, byName.text);
        EXPECT_EQ(p.asText(col::kName), rows[r].name);
        EXPECT_EQ(p.isNull(col::kCode), rows[r].code.isNull());
        p.readText(name, text);
        EXPECT_EQ(text, rows[r].name);
        p.readText(code, text);
        EXPECT_EQ(text, rows[r].code);
        p.readText(price, text);
        EXPECT_EQ(text, rows[r].price);
        EXPECT_EQ(p.asInteger(amount), rows[r].amount);
        EXPECT_EQ(p.asInteger(col::kAmount), rows[r].amount);
        grid.appendRow();
        p.putInto(name, grid, r, 0);
        p.putInto(code, grid, r, 1);
        p.putInto(price, grid, r, 2);
        EXPECT_EQ(grid.text(r, 0), rows[r].name);
        EXPECT_EQ(grid.text(r, 1), rows[r].code);
        EXPECT_EQ(grid.cell(r, 1).kind(),
                  rows[r].code.isNull() ? qm::CellKind::Empty : qm::CellKind::Text);
        EXPECT_EQ(grid.text(r, 2), rows[r].price);
        EXPECT_EQ(grid.cell(r, 2).kind(), qm::CellKind::Decimal);
    }
    EXPECT_FALSE(p.next());
    EXPECT_TRUE(p.isNull(col::kName)) << "past the last row";
    p.readText(name, text);
    EXPECT_EQ(text, QString());

    EXPECT_EQ(p.readCount(col::kCountAmountOfArticles), 2); // back on the first row
    (void)p.value(name);
    EXPECT_EQ(p.take(col::kName).text, rows[0].name);
    EXPECT_TRUE(p.isNull(col::kName));
    EXPECT_EQ(p.take(col::kName).type, Value::Type::Null);
    p.readText(name, text);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(p.take(col::kCode).text, rows[0].code) << "taken without being read first";
    EXPECT_EQ(p.value(code).type, Value::Type::Null);
    EXPECT_EQ(p.asText(col::kPrice), rows[0].price);
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.asText(col::kName), rows[1].name);
}

// A commit the server refuses (here a database trigger on commit) must end its transaction: the
// next write may not run in it, or its commit would also record the write reported as failed.
// A component keeps the rows of its last query until it is closed; closed, a long result gives
// its memory back.
TEST(QueryStep, ClosingALongResultGivesItsMemoryBack) {
    TestDatabase db(QStringLiteral("long-result"));
    db.sql(QStringLiteral(
        "SET TERM ^ ;\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE A INTEGER; BEGIN "
        "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) "
        "VALUES (7500, 'L-1', 'Ława długa', 1000000, 10) RETURNING ARTICLE_ID INTO :A; "
        "WHILE (I < 30000) DO BEGIN "
        "INSERT INTO PURCHASES (USER_ID, ARTICLE_ID, LABEL, NAME) "
        "VALUES (600 + MOD(:I, 50), :A, '12/7500/' || :I, 'Ława długa'); I = I + 1; END END^\n"
        "SET TERM ; ^\n"));
    Connection c(db.settings());
    c.open();
    Catalogue cat(c);
    Procedure& p = cat.ibcspGetWorkersOrders;
    const auto heapInUse = [] {
        const auto info = mallinfo2(); // the small blocks, and the large ones mapped on their own
        return static_cast<long long>(info.uordblks + info.hblkhd);
    };
    const long long before = heapInUse();
    p.open();
    EXPECT_EQ(p.readCount(col::kCountWorkerOrders), 30000);
    const long long fetched = heapInUse();
    if (fetched - before < 1'000'000)
        GTEST_SKIP() << "the allocator does not report what it has handed out";
    p.close();
    EXPECT_LT(heapInUse() - before, (fetched - before) / 20)
        << "before " << before << ", fetched " << fetched << ", closed " << heapInUse();
}

// The purchase of one piece under a key, as the committed write the counter sends.
void tryPurchase(Catalogue& cat, const QString& key, const QString& label) {
    Procedure& p = cat.ibcspTryWorkersPurchase;
    p.set(in::TryWorkersPurchase::I_WRITE_KEY, key);
    p.set(in::TryWorkersPurchase::I_USER_ID, 501);
    p.set(in::TryWorkersPurchase::I_ODWO_ID, QStringLiteral("7400"));
    p.set(in::TryWorkersPurchase::I_LABEL, label);
    p.set(in::TryWorkersPurchase::I_NAME, QStringLiteral("Komoda Łęczyca"));
    p.executeCommitted();
}

QString keyOf(int n) {
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')).toUpper();
}

// A commit the server refuses (here a database trigger on commit) must end its transaction: the
// next write may not run in it, or its commit would also record the write reported as failed.
// So for the write step, whose transaction is the write's own, and for the committed write, whose
// transaction the connection keeps and the server commits at the end of each call.
TEST(WriteStep, RefusedCommitEndsItsTransactionAndTheNextWriteStartsClean) {
    TestDatabase db(QStringLiteral("commit"));
    db.sql(QStringLiteral(
        "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
        "(7400, 'K-1', 'Komoda Łęczyca', 5, 300);\n"
        "CREATE TABLE COMMIT_GATE (CLOSED SMALLINT);\n"
        "INSERT INTO COMMIT_GATE VALUES (0);\n"
        "CREATE EXCEPTION COMMIT_REFUSED 'Zatwierdzenie wstrzymane';\n"
        "SET TERM ^ ;\n"
        "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
        "IF (CURRENT_USER = 'QUELMORA' AND EXISTS (SELECT 1 FROM COMMIT_GATE WHERE CLOSED = 1)) "
        "THEN EXCEPTION COMMIT_REFUSED; END^\n"
        "SET TERM ; ^\n"
        "GRANT SELECT ON COMMIT_GATE TO TRIGGER REFUSE_COMMIT;\n"));
    Connection c(db.settings());
    c.open();
    Catalogue cat(c);
    const auto recorded = [&](const QString& label) {
        return db
            .query(QStringLiteral("SELECT COUNT(*) AS N FROM PURCHASES WHERE LABEL = '%1';")
                       .arg(label))
            .simplified();
    };
    int key = 1;
    const struct {
        const char* what;
        std::function<void(const QString& label)> buy;
    } ways[] = {
        {"the write step",
         [&](const QString& label) {
             cat.ibcspWorkersPurchase.set(in::WorkersPurchase::I_USER_ID, 501);
             cat.ibcspWorkersPurchase.set(in::WorkersPurchase::I_ODWO_ID, QStringLiteral("7400"));
             cat.ibcspWorkersPurchase.set(in::WorkersPurchase::I_LABEL, label);
             cat.ibcspWorkersPurchase.set(in::WorkersPurchase::I_NAME,
                                          QStringLiteral("Komoda Łęczyca"));
             cat.ibcspWorkersPurchase.execute();
         }},
        {"the committed write",
         [&](const QString& label) {
             tryPurchase(cat, keyOf(key++), label);
             EXPECT_EQ(cat.ibcspTryWorkersPurchase.asText(col::kPurchaseState), "RECORDED");
         }},
    };
    int amount = 5;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const QString refused = QStringLiteral("1/7400/refused/%1").arg(way.what);
        const QString next = QStringLiteral("1/7400/next/%1").arg(way.what);
        db.sql(QStringLiteral("UPDATE COMMIT_GATE SET CLOSED = 1;"));
        try {
            way.buy(refused);
            ADD_FAILURE() << "the commit went through";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("Zatwierdzenie wstrzymane"))) << e.what();
            EXPECT_EQ(e.code(), isc_except) << e.what();
        }
        EXPECT_FALSE(c.transactionActive(TransactionRole::OnlySave));

        db.sql(QStringLiteral("UPDATE COMMIT_GATE SET CLOSED = 0;"));
        way.buy(next);
        EXPECT_EQ(recorded(refused), QStringLiteral("N 0"));
        EXPECT_EQ(recorded(next), QStringLiteral("N 1"));
        EXPECT_EQ(db.query(QStringLiteral("SELECT AMOUNT FROM ARTICLES WHERE ODWO_ID = 7400;"))
                      .simplified(),
                  QStringLiteral("AMOUNT %1").arg(--amount));
    }
}

// A committed write costs one turn on the wire (the first after an attach one more, which starts
// the connection's committing transaction) and stands as soon as it is answered, seen by any other
// client. The last piece goes once: the next call answers SOLD_OUT, records nothing, and fences
// its key, so a write of that key can never stand. A key that is taken already fails the call
// with nothing changed.
TEST(CommittedWrite, OneTurnStandsAtOnceAndSellsNoPieceTwice) {
    TestDatabase db(QStringLiteral("committed"));
    db.sql(QStringLiteral("INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                          "(7400, 'K-1', 'Komoda Łęczyca', 2, 300);"));
    qm::test::Relay relay(quint16(db.settings().port.toUInt()));
    DeploymentSettings s = db.settings();
    s.port = QString::number(relay.port());
    Connection c(s);
    c.open();
    Catalogue cat(c);
    const auto standing = [&] {
        return db
            .query(QStringLiteral("SELECT COUNT(*) AS N FROM PURCHASES WHERE CANCELLED_AT "
                                  "IS NULL;"))
            .simplified();
    };
    const auto fencedKeys = [&] {
        return db
            .query(QStringLiteral("SELECT COUNT(*) AS N FROM WRITE_KEYS WHERE FENCED_AT IS "
                                  "NOT NULL;"))
            .simplified();
    };
    const struct {
        int key;
        const char* state;
        long turns;
        const char* standing;
        const char* fenced;
    } calls[] = {
        {1, "RECORDED", 2, "N 1", "N 0"},
        {2, "RECORDED", 1, "N 2", "N 0"},
        {3, "SOLD_OUT", 1, "N 2", "N 1"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.key);
        const long before = relay.turns();
        tryPurchase(cat, keyOf(call.key), QStringLiteral("1/7400/%1").arg(call.key));
        EXPECT_EQ(relay.turns() - before, call.turns);
        EXPECT_EQ(cat.ibcspTryWorkersPurchase.asText(col::kPurchaseState), call.state);
        EXPECT_EQ(standing(), call.standing);
        EXPECT_EQ(fencedKeys(), call.fenced);
    }
    db.sql(QStringLiteral("UPDATE ARTICLES SET AMOUNT = 1;"));
    EXPECT_THROW(tryPurchase(cat, keyOf(3), QStringLiteral("1/7400/again")), DbError);
    EXPECT_EQ(standing(), "N 2");
    EXPECT_EQ(db.query(QStringLiteral("SELECT AMOUNT FROM ARTICLES;")).simplified(), "AMOUNT 1");
}

} // namespace
