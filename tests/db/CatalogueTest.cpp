// The database layer against the real server: every procedure of the catalogue through the query
// and write steps, texts in the connection's code page, and how failures come back.
#include "db/Catalogue.h"
#include "db/DbError.h"
#include "db/FbClient.h"
#include "db/Params.h"
#include "support/TestDatabase.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <thread>

using namespace qm::db;
using qm::test::RestoreOnExit;
using qm::test::TestDatabase;
using qm::test::waitUntil;

namespace {

// Fixture for the catalogue tests: one test database is built and seeded once for the whole suite,
// while every test gets its own connection and a catalogue on it; the helpers read results back
// through the test database's own query path rather than through the catalogue under test.
class CatalogueTest : public ::testing::Test {
protected:
    // Seeds the rows the tests rely on: worker 501 with Polish letters in every text, worker 502
    // with a NULL name, article 7001 as SF-1 (amount 2, every column filled) and SF-2 (amount 0,
    // fabric, corpus and QBM NULL), and article 7002 with amount 1; tests that change these put
    // them back through RestoreOnExit.
    static void SetUpTestSuite() {
        db_ = new TestDatabase(QStringLiteral("catalogue"));
        db_->sql(QStringLiteral(
            "INSERT INTO WORKERS (REFERENCE_NUMBER, NAME, SURNAME, ADDRESS, POSTCODE, STREET, "
            "INSTITUTION) VALUES (501, 'Łucja', 'Żółkiewska', 'Bielsko-Biała', '43-300', "
            "'ul. Źródlana 5', 'Zakład Świętoszów');\n"
            "INSERT INTO WORKERS (REFERENCE_NUMBER, NAME) VALUES (502, NULL);\n"
            "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, NAME_OF_FABRIC, NAME_OF_FABRIC2, "
            "NAME_OF_CORPUS, AMOUNT, PARENT_OF_ARTICLE_ID, QBM, PRICE) VALUES "
            "(7001, 'SF-1', 'Sofa Łódź', 'Welur ciemnozielony', NULL, 'Buk', 2, 0, 1.25, 1299);\n"
            "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
            "(7001, 'SF-2', 'Fotel Łódź', 0, 499.5);\n"
            "INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
            "(7002, 'ST-1', 'Stolik kawowy Żółw', 1, 19.99);\n"));
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    // The connection is opened before the catalogue is built on it, and the catalogue is handed
    // the connection by reference, so each test starts with its procedures bound to a live
    // attachment.
    void SetUp() override {
        connection_ = std::make_unique<Connection>(db_->settings());
        connection_->open();
        catalogue_ = std::make_unique<Catalogue>(*connection_);
    }
    // The catalogue goes first because it holds a reference to the connection; resetting in the
    // other order would leave it pointing at a destroyed connection.
    void TearDown() override {
        catalogue_.reset();
        connection_.reset();
    }
    // Returns the query output with whitespace collapsed, so the column header and value come back
    // as one line; for the seeded 7002 row this is "AMOUNT 1", which is the form the tests compare
    // against.
    QString amountOf(const QString& where) {
        return db_->query(QStringLiteral("SELECT AMOUNT FROM ARTICLES WHERE %1;").arg(where))
            .simplified();
    }
    // The collapsed output reads like "N 1": the second space-separated section is the count. If
    // the output were empty, toInt would yield 0.
    int purchases(const QString& where) {
        const QString out =
            db_->query(QStringLiteral("SELECT COUNT(*) AS N FROM PURCHASES WHERE %1;").arg(where))
                .simplified();
        return out.section(QLatin1Char(' '), 1, 1).toInt();
    }
    // Takes the catalogue as a parameter rather than using the fixture's, so that threads with
    // their own connections can buy through the same steps; the four inputs are set before execute
    // because execute sends whatever the procedure currently holds.
    void purchase(Catalogue& c, int user, const QString& odwo, const QString& label,
                  const QString& name) {
        c.ibcspWorkersPurchase.set(qm::db::in::WorkersPurchase::I_USER_ID, user);
        c.ibcspWorkersPurchase.set(qm::db::in::WorkersPurchase::I_ODWO_ID, odwo);
        c.ibcspWorkersPurchase.set(qm::db::in::WorkersPurchase::I_LABEL, label);
        c.ibcspWorkersPurchase.set(qm::db::in::WorkersPurchase::I_NAME, name);
        c.ibcspWorkersPurchase.execute();
    }

    // Shared by all tests in the suite, so a test that leaves rows changed affects the tests that
    // run after it.
    static TestDatabase* db_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<Catalogue> catalogue_;
};

TestDatabase* CatalogueTest::db_ = nullptr;

// A write that meets another client's uncommitted change is refused at once; one that waited for
// the other client would not come back before it ends.
constexpr int kAtOnceMs = 5000;

// Decimals come back with a comma and two places (1.25 as "1,25", 1299 as "1299,00", 499.5 as
// "499,50"), integers stay bare, and NULL columns read as empty text, as the SF-2 row shows for
// fabric, corpus and QBM.
TEST_F(CatalogueTest, ProductLookupRendersEveryColumnAsThePolishClientDoes) {
    Procedure& p = catalogue_->ibcspGetProductInfo;
    p.set(qm::db::in::GetProductInfo::I_LABEL, QStringLiteral("7001"));
    p.open();
    // The count column is read from the first row, and walkRows is then given it as the number of
    // rows to visit, calling the lambda once per row.
    const int count = p.readCount(col::kCountAmountOfArticles);
    ASSERT_EQ(count, 2);
    QStringList seen;
    p.walkRows(count, [&] {
        seen << QStringList{p.asText(col::kOdwoId),       p.asText(col::kCode),
                            p.asText(col::kName),         p.asText(col::kNameOfFabric),
                            p.asText(col::kNameOfCorpus), p.asText(col::kAmount),
                            p.asText(col::kQbm),          p.asText(col::kPrice)}
                    .join(QLatin1Char('|'));
    });
    EXPECT_EQ(seen,
              (QStringList{
                  QStringLiteral("7001|SF-1|Sofa Łódź|Welur ciemnozielony|Buk|2|1,25|1299,00"),
                  QStringLiteral("7001|SF-2|Fotel Łódź|||0||499,50"),
              }));
}

// A column is found by the text of its name, also when a caller asks for another column with
// the same buffer.
TEST_F(CatalogueTest, ColumnIsFoundByTheTextOfItsName) {
    Procedure& p = catalogue_->ibcspGetProductInfo;
    p.set(qm::db::in::GetProductInfo::I_LABEL, QStringLiteral("7001"));
    p.open();
    char name[32];
    const struct {
        const char* column;
        const char* first;
        const char* second;
    } cases[] = {{"CODE_TO_RETURN", "SF-1", "SF-2"},
                 {"NAME_TO_RETURN", "Sofa Łódź", "Fotel Łódź"},
                 {"CODE_TO_RETURN", "SF-1", "SF-2"}};
    // The third case repeats the first after the buffer has held another name, so a lookup
    // remembered by the buffer's address instead of its text would return the second column's
    // values and fail here.
    for (const auto& c : cases) {
        std::strcpy(name, c.column);
        p.readCount(col::kCountAmountOfArticles); // back on the first row
        EXPECT_EQ(p.asText(name), QString::fromUtf8(c.first)) << c.column;
        ASSERT_TRUE(p.next());
        EXPECT_EQ(p.asText(name), QString::fromUtf8(c.second)) << c.column;
    }
    // One letter longer than a real column: a lookup that matched only a prefix would accept it,
    // so the throw shows the whole name must match.
    std::strcpy(name, "NAME_TO_RETURNS");
    EXPECT_THROW(p.asText(name), DbError);
}

// With no rows, walkRows given zero visits nothing, and reading a column still answers 0 instead
// of throwing, which callers take as no article.
TEST_F(CatalogueTest, UnknownKeyGivesCountZeroAndNoRowIsRead) {
    Procedure& p = catalogue_->ibcspGetProductInfo;
    p.set(qm::db::in::GetProductInfo::I_LABEL, QStringLiteral("999999"));
    p.open();
    EXPECT_EQ(p.readCount(col::kCountAmountOfArticles), 0);
    int visited = 0;
    p.walkRows(0, [&] { ++visited; });
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(p.asInteger(col::kOdwoId), 0) << "no row reads as no article";
}

// Only two rows exist for 7001, so a walk that trusted the count over the fetched rows would call
// the lambda five times.
TEST_F(CatalogueTest, WalkNeverReadsPastTheRealLastRow) {
    Procedure& p = catalogue_->ibcspGetProductInfo;
    p.set(qm::db::in::GetProductInfo::I_LABEL, QStringLiteral("7001"));
    p.open();
    int visited = 0;
    p.walkRows(5, [&] { ++visited; }); // a count larger than the rows returned
    EXPECT_EQ(visited, 2);
}

// The key parameter is an integer on the server: "0007002" becomes 7002 and finds the coffee
// table, while "12a" cannot be converted and must come back as a conversion error with SQLSTATE
// 22018, not as a lock or lost connection.
TEST_F(CatalogueTest, TextPassedToAnIntegerParameterIsConvertedByTheServer) {
    Procedure& p = catalogue_->ibcspGetProductInfo;
    p.set(qm::db::in::GetProductInfo::I_LABEL,
          QStringLiteral("0007002")); // the server's conversion, not ours
    p.open();
    ASSERT_EQ(p.readCount(col::kCountAmountOfArticles), 1);
    EXPECT_EQ(p.asText(col::kName), QStringLiteral("Stolik kawowy Żółw"));

    p.set(qm::db::in::GetProductInfo::I_LABEL, QStringLiteral("12a"));
    try {
        p.open();
        FAIL() << "a non-number key must fail";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isConversionError()) << e.what();
        EXPECT_EQ(e.code(), isc_convert_error) << e.what();
        EXPECT_EQ(e.sqlState(), QStringLiteral("22018")) << e.what();
        EXPECT_FALSE(e.isLockConflict() || e.isConnectionLost()) << e.what();
    }
}

// The statement given to RestoreOnExit removes worker 503, which is inserted directly into the
// table between the two opens.
TEST_F(CatalogueTest, QueryRunTwiceGivesFreshRows) {
    const RestoreOnExit restore(
        *db_, QStringLiteral("DELETE FROM WORKERS WHERE REFERENCE_NUMBER = 503;"));
    Procedure& p = catalogue_->ibcspGetWorkersData;
    p.open();
    const int before = p.readCount(col::kCountWorkersData);
    db_->sql(QStringLiteral("INSERT INTO WORKERS (REFERENCE_NUMBER) VALUES (503);"));
    // The second open must run the query again rather than reuse the rows of the first: the count
    // rises by one, every row is fetched, and the new worker 503 is expected last.
    p.open();
    const int after = p.readCount(col::kCountWorkersData);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(p.fetchedRows(), after);
    QStringList ids;
    p.walkRows(after, [&] { ids << QString::number(p.asInteger(col::kReferenceNumber)); });
    EXPECT_EQ(ids.last(), QStringLiteral("503"));
}

// Worker 501 is expected on the first row and 502 on the next; 502's NAME is NULL and must read as
// a null QString while isNull reports it.
TEST_F(CatalogueTest, WorkerRowsCarryPolishLettersAndNullsAsEmptyText) {
    Procedure& p = catalogue_->ibcspGetWorkersData;
    p.open();
    ASSERT_GE(p.readCount(col::kCountWorkersData), 2);
    EXPECT_EQ(p.asInteger(col::kReferenceNumber), 501);
    EXPECT_EQ(p.asText(col::kName), QStringLiteral("Łucja"));
    EXPECT_EQ(p.asText(col::kSurname), QStringLiteral("Żółkiewska"));
    EXPECT_EQ(p.asText(col::kStreet), QStringLiteral("ul. Źródlana 5"));
    EXPECT_EQ(p.asText(col::kInstitution), QStringLiteral("Zakład Świętoszów"));
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.asText(col::kName), QString());
    EXPECT_TRUE(p.isNull(col::kName));
}

TEST_F(CatalogueTest, PurchaseIsListedByEveryOrderProcedureAndCanBeReleased) {
    // The listings read every purchase of the database: this one is to be the only one.
    db_->sql(QStringLiteral("DELETE FROM PURCHASES;"));
    // Removes every purchase labelled 12/7002/… and sets article 7002 back to its seeded amount of
    // 1, undoing the purchase made below.
    const RestoreOnExit restore(
        *db_, QStringLiteral("DELETE FROM PURCHASES WHERE LABEL STARTING WITH '12/7002/';\n"
                             "UPDATE ARTICLES SET AMOUNT = 1 WHERE ODWO_ID = 7002;"));
    // The label carries Polish letters to check that they survive the write and come back
    // unchanged from the listings.
    const QString label = QStringLiteral("12/7002/ąę");
    // The two dates bracket the purchase, so the server's date of the order must equal one of them
    // even if midnight passes during the call.
    const QDate dayBefore = QDate::currentDate();
    purchase(*catalogue_, 501, QStringLiteral("7002"), label, QStringLiteral("Stolik kawowy Żółw"));
    const QDate dayAfter = QDate::currentDate();
    // Buying the single 7002 piece takes its amount from 1 to 0.
    EXPECT_EQ(amountOf(QStringLiteral("ODWO_ID = 7002")), QStringLiteral("AMOUNT 0"));

    // The day of the purchase is the server's, read back with the order: the day the test ran,
    // whichever side of midnight the purchase fell on.
    Procedure& ids = catalogue_->ibcspGetWorkersOrdersID;
    ids.open();
    ASSERT_EQ(ids.readCount(col::kCountWorkerOrders), 1);
    // Kept as text here and turned into an integer later for the release call.
    const QString orderId = ids.asText(col::kOrderId);
    // This listing gives the date with the time as "dd.MM.yyyy HH:mm:ss", and the text must agree
    // with the date read through asDateTime; the full listing below shows only "dd.MM.yyyy".
    const QDateTime when =
        QDateTime::fromString(ids.asText(col::kDate), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    EXPECT_TRUE(when.isValid()) << ids.asText(col::kDate).toStdString();
    const QDate day = ids.asDateTime(col::kDate).date();
    EXPECT_EQ(when.date(), day);
    EXPECT_TRUE(day == dayBefore || day == dayAfter) << day.toString().toStdString();

    Procedure& all = catalogue_->ibcspGetWorkersOrders;
    all.open();
    ASSERT_EQ(all.readCount(col::kCountWorkerOrders), 1);
    EXPECT_EQ(all.asText(col::kUserId), QStringLiteral("501"));
    EXPECT_EQ(all.asText(col::kLabel), label);
    EXPECT_EQ(all.asText(col::kDate), day.toString(QStringLiteral("dd.MM.yyyy")));

    // The per-worker listing must find the one order for 501 and none for 502, whose name is NULL
    // and who bought nothing.
    Procedure& one = catalogue_->ibcspGetWorkerOrders;
    one.set(qm::db::in::GetWorkerOrders::I_USER_ID, 501);
    one.open();
    EXPECT_EQ(one.readCount(col::kCountWorkerOrders), 1);
    one.set(qm::db::in::GetWorkerOrders::I_USER_ID, 502);
    one.open();
    EXPECT_EQ(one.readCount(col::kCountWorkerOrders), 0);

    // Only the range holding the day itself lists the order; the nine days ending the day before
    // and the nine days starting the day after list nothing, so both bounds are checked.
    Procedure& range = catalogue_->ibcspGetOrdersByDateRange;
    const struct {
        QDate from, to;
        int listed;
    } ranges[] = {
        {day, day, 1}, {day.addDays(-9), day.addDays(-1), 0}, {day.addDays(1), day.addDays(9), 0}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.from.toString(Qt::ISODate).toStdString());
        range.set(qm::db::in::GetOrdersByDateRange::I_DATE_FROM, r.from);
        range.set(qm::db::in::GetOrdersByDateRange::I_DATE_TO, r.to);
        range.open();
        EXPECT_EQ(range.readCount(col::kCountWorkerOrders), r.listed);
    }

    // Releasing the order by its id must return the piece, taking the amount from 0 back to 1, and
    // must remove the order from the listing.
    Procedure& release = catalogue_->ibcspRollbackWorkerPurchase;
    release.set(qm::db::in::RollbackWorkerPurchase::I_ORDER_ID, orderId.toInt());
    release.set(qm::db::in::RollbackWorkerPurchase::I_ODWO_ID, 7002);
    release.set(qm::db::in::RollbackWorkerPurchase::I_NAME, QStringLiteral("Stolik kawowy Żółw"));
    release.execute();
    EXPECT_EQ(amountOf(QStringLiteral("ODWO_ID = 7002")), QStringLiteral("AMOUNT 1"));
    ids.open();
    EXPECT_EQ(ids.readCount(col::kCountWorkerOrders), 0);
}

// Walks an article through the import steps: the pre-import check finds no 7100 row, the import
// adds it, the check then counts 1, the price is changed, and the full listing shows every column.
TEST_F(CatalogueTest, ImportCheckPriceAndServerDate) {
    const RestoreOnExit restore(*db_, QStringLiteral("DELETE FROM ARTICLES WHERE ODWO_ID = 7100;"));
    Procedure& check = catalogue_->ibcspCheckDataBeforeImport;
    // Sets every input of the check, so each open sends a complete parameter set; only the name
    // varies between calls.
    const auto setCheck = [&](const QString& name) {
        check.set(qm::db::in::CheckDataBeforeImport::I_ODWO_ID, 7100);
        check.set(qm::db::in::CheckDataBeforeImport::I_CODE, QStringLiteral("KM-ś"));
        check.set(qm::db::in::CheckDataBeforeImport::I_NAME, name);
        check.set(qm::db::in::CheckDataBeforeImport::I_NAME_OF_FABRIC,
                  QStringLiteral("Sztruks źółty"));
        // An empty QString is passed for the second fabric.
        check.set(qm::db::in::CheckDataBeforeImport::I_NAME_OF_FABRIC2, QString());
        check.set(qm::db::in::CheckDataBeforeImport::I_NAME_OF_CORPUS, QStringLiteral("Dąb"));
        check.set(qm::db::in::CheckDataBeforeImport::I_AMOUNT, 3);
        check.set(qm::db::in::CheckDataBeforeImport::I_PARENT_OF_ARTICLE_ID, 0);
    };
    setCheck(QStringLiteral("Komoda Ćma"));
    check.open();
    EXPECT_EQ(check.asInteger(col::kCountArticle), 0);

    Procedure& import = catalogue_->ibcspImportCSV;
    import.set(qm::db::in::ImportCsv::I_ODWO_ID, 7100);
    import.set(qm::db::in::ImportCsv::I_CODE, QStringLiteral("KM-ś"));
    import.set(qm::db::in::ImportCsv::I_NAME, QStringLiteral("Komoda Ćma"));
    import.set(qm::db::in::ImportCsv::I_NAME_OF_FABRIC, QStringLiteral("Sztruks źółty"));
    import.set(qm::db::in::ImportCsv::I_NAME_OF_FABRIC2, QStringLiteral("Len"));
    import.set(qm::db::in::ImportCsv::I_NAME_OF_CORPUS, QStringLiteral("Dąb"));
    import.set(qm::db::in::ImportCsv::I_AMOUNT, 3);
    import.set(qm::db::in::ImportCsv::I_PARENT_OF_ARTICLE_ID, 7001);
    import.set(qm::db::in::ImportCsv::I_QBM, QStringLiteral("2"));
    import.set(qm::db::in::ImportCsv::I_PRICE, QStringLiteral("850.50"));
    import.execute();
    // Run again with the inputs already set; the count now reflects the row the import added.
    check.open();
    EXPECT_EQ(check.asInteger(col::kCountArticle), 1);
    // The server holds the letters themselves, not some re-encoding of them.
    EXPECT_TRUE(db_->query(QStringLiteral("SELECT NAME, CODE, NAME_OF_FABRIC FROM ARTICLES "
                                          "WHERE ODWO_ID = 7100;"))
                    .contains(QStringLiteral("Komoda Ćma")));

    // The key is passed as text and the price as "912.35" with a dot, while the listing renders
    // the price back with a comma.
    Procedure& price = catalogue_->ibcspModifyArticlePrice;
    price.set(qm::db::in::ModifyArticlePrice::I_ODWO_ID, QStringLiteral("7100"));
    price.set(qm::db::in::ModifyArticlePrice::I_CODE, QStringLiteral("KM-ś"));
    price.set(qm::db::in::ModifyArticlePrice::I_NAME, QStringLiteral("Komoda Ćma"));
    price.set(qm::db::in::ModifyArticlePrice::I_PRICE, QStringLiteral("912.35"));
    price.execute();

    // The listing returns every article, so the row for 7100 is picked out by its key while
    // walking.
    Procedure& list = catalogue_->ibcspGetAllProductsInfo;
    list.open();
    const int n = list.readCount(col::kCountAmountOfArticles);
    QString row;
    list.walkRows(n, [&] {
        if (list.asText(col::kOdwoId) == QLatin1String("7100"))
            row = QStringList{list.asText(col::kCode),
                              list.asText(col::kName),
                              list.asText(col::kNameOfFabric),
                              list.asText(col::kNameOfFabric2),
                              list.asText(col::kNameOfCorpus),
                              list.asText(col::kAmount),
                              list.asText(col::kParentOfArticle),
                              list.asText(col::kQbm),
                              list.asText(col::kPrice)}
                      .join(QLatin1Char('|'));
    });
    // QBM imported as "2" comes back as "2,00", and the parent article 7001 is listed as given to
    // the import.
    EXPECT_EQ(row, QStringLiteral("KM-ś|Komoda Ćma|Sztruks źółty|Len|Dąb|3|7001|2,00|912,35"));

    // The server runs on this machine: its date is the one the test read just before or after.
    Procedure& date = catalogue_->ibcspCurrentServerDate;
    const QDate dayBefore = QDate::currentDate();
    date.open();
    const QDate dayAfter = QDate::currentDate();
    const QDate serverDay = date.asDateTime(col::kCurrentDate).date();
    EXPECT_TRUE(serverDay == dayBefore || serverDay == dayAfter)
        << serverDay.toString(Qt::ISODate).toStdString();
}

// Each name holds a character WIN1250 lacks: a CJK ideograph, an emoji outside the Basic
// Multilingual Plane, and a snowman. Each must be refused by the client with error code 0, leaving
// no save transaction open and no purchase recorded.
TEST_F(CatalogueTest, TextOutsideTheCodePageIsRefusedBeforeAnythingIsSent) {
    for (const QString& name :
         {QStringLiteral("Sofa 雪"), QStringLiteral("Sofa 😀"), QStringLiteral("Sofa ☃")}) {
        try {
            purchase(*catalogue_, 501, QStringLiteral("7001"), QStringLiteral("7001"), name);
            FAIL() << "sent: " << name.toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("nie istnieje w stronie kodowej WIN1250")))
                << e.what();
            EXPECT_EQ(e.code(), 0) << "not the server's error";
        }
        EXPECT_FALSE(connection_->transactionActive(TransactionRole::OnlySave));
    }
    // No purchase of any 7001 article may exist after the three refusals.
    EXPECT_EQ(purchases(QStringLiteral("ARTICLE_ID IN (SELECT ARTICLE_ID FROM ARTICLES WHERE "
                                       "ODWO_ID = 7001)")),
              0);
    Procedure& p = catalogue_->ibcspGetProductInfo;
    p.set(qm::db::in::GetProductInfo::I_LABEL,
          QStringLiteral("70€1"));   // the euro sign exists in the code page
    EXPECT_THROW(p.open(), DbError); // and reaches the server's conversion
}

// The first purchase sells SF-1, taking its amount from 2 to 1; the second asks for the sold-out
// SF-2 and must fail with the server's own exception text and code, while the first purchase stays
// recorded and the connection still serves a third purchase, which takes SF-1 to 0.
TEST_F(CatalogueTest, RejectedWriteRaisesTheServersTextAndEarlierCommitsStay) {
    const RestoreOnExit restore(
        *db_, QStringLiteral("DELETE FROM PURCHASES WHERE LABEL STARTING WITH '1/7001/';\n"
                             "UPDATE ARTICLES SET AMOUNT = 2 WHERE CODE = 'SF-1';"));
    purchase(*catalogue_, 501, QStringLiteral("7001"), QStringLiteral("1/7001/1"),
             QStringLiteral("Sofa Łódź"));
    try {
        purchase(*catalogue_, 501, QStringLiteral("7001"), QStringLiteral("1/7001/1"),
                 QStringLiteral("Fotel Łódź")); // sold out
        FAIL() << "a sold-out article was sold";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("został już wyprzedany"))) << e.what();
        EXPECT_EQ(e.code(), isc_except) << e.what();
        EXPECT_FALSE(e.isLockConflict() || e.isConnectionLost() || e.isConversionError());
    }
    EXPECT_EQ(purchases(QStringLiteral("LABEL = '1/7001/1'")), 1);
    // The connection goes on working after a rejected write.
    purchase(*catalogue_, 502, QStringLiteral("7001"), QStringLiteral("1/7001/2"),
             QStringLiteral("Sofa Łódź"));
    EXPECT_EQ(amountOf(QStringLiteral("ODWO_ID = 7001 AND CODE = 'SF-1'")),
              QStringLiteral("AMOUNT 0"));
}

TEST_F(CatalogueTest, AnotherClientsUncommittedChangeMakesTheWriteFailAtOnce) {
    // A write that went through a locked row is taken back.
    const RestoreOnExit restore(*db_, QStringLiteral("DELETE FROM PURCHASES WHERE LABEL = '7001';\n"
                                                     "UPDATE ARTICLES SET AMOUNT = 2 WHERE "
                                                     "CODE = 'SF-1';"));
    // Held in an optional so the other client's change can be ended before the writer thread is
    // joined; otherwise a write that waited on the lock would never return and the join would
    // hang.
    std::optional<qm::test::UncommittedChange> held;
    // Updating AMOUNT to itself locks the SF-1 row in an uncommitted transaction without changing
    // its value.
    held.emplace(*db_, QStringLiteral("UPDATE ARTICLES SET AMOUNT = AMOUNT WHERE CODE = 'SF-1'"));
    // The write runs beside the test, so that a write waiting for the other client (which holds
    // its change until the test ends it) fails the test instead of hanging it.
    std::atomic<bool> done{false};
    // Written only by the writer thread and read only after join, which orders the write before
    // the read.
    std::optional<DbError> refusal;
    QElapsedTimer took;
    took.start();
    std::thread writer([&] {
        try {
            purchase(*catalogue_, 501, QStringLiteral("7001"), QStringLiteral("7001"),
                     QStringLiteral("Sofa Łódź"));
        } catch (const DbError& e) {
            refusal = e;
        }
        done = true;
    });
    // Returns whether the writer finished within kAtOnceMs; false means the write was waiting on
    // the lock.
    const bool atOnce = waitUntil(kAtOnceMs, [&] { return done.load(); });
    held.reset(); // a waiting write goes on now
    writer.join();
    EXPECT_TRUE(atOnce) << "the write waited " << took.elapsed() << " ms for the other client";
    // With the row locked, the purchase must be refused with the update-conflict code and SQLSTATE
    // 40001, leave no save transaction open, and record nothing for label 7001.
    ASSERT_TRUE(refusal.has_value()) << "the write went through a locked row";
    EXPECT_TRUE(refusal->isLockConflict()) << refusal->what();
    EXPECT_TRUE(refusal->hasCode(isc_update_conflict)) << refusal->what();
    EXPECT_EQ(refusal->sqlState(), QStringLiteral("40001")) << refusal->what();
    EXPECT_FALSE(refusal->isConnectionLost() || refusal->isConversionError()) << refusal->what();
    EXPECT_FALSE(connection_->transactionActive(TransactionRole::OnlySave));
    EXPECT_EQ(purchases(QStringLiteral("LABEL = '7001'")), 0);
}

// Two connections race for the last piece of an article, each in its own thread, started
// together. Whether their writes overlap on the server or run one after the other is left to
// chance: either way exactly one of them may sell it. The overlap itself, and that the loser is
// refused at once, is forced in AnotherClientsUncommittedChangeMakesTheWriteFailAtOnce and in the
// counter's concurrent sale.
TEST_F(CatalogueTest, LastItemBoughtFromTwoRacingConnectionsIsSoldOnce) {
    // Removes the race's purchases, labelled r0/7300 to r4/7300 and matched by the one-character
    // wildcard, along with the article made for the race.
    const RestoreOnExit restore(*db_,
                                QStringLiteral("DELETE FROM PURCHASES WHERE LABEL LIKE 'r_/7300';\n"
                                               "DELETE FROM ARTICLES WHERE ODWO_ID = 7300;"));
    // The article starts with exactly one piece, so only one of the two buyers can get it.
    db_->sql(QStringLiteral("INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE) VALUES "
                            "(7300, 'L-1', 'Regał ostatni', 1, 100);"));
    // Five rounds give the two threads several chances to interleave differently; the piece is
    // restocked at the end of each round.
    for (int round = 0; round < 5; ++round) {
        // Each thread counts itself in once its connection is open and then waits for the other,
        // so the time spent attaching does not decide which buys first.
        std::atomic<int> ready{0};
        std::atomic<int> sold{0};
        // Each thread writes only to its own entry, indexed by n, so the two lists are never
        // touched by both threads.
        QStringList errors[2];
        const auto counter = [&](int n) {
            try {
                // Every thread attaches with its own connection and catalogue, making the two
                // buyers separate clients of the server.
                Connection c(db_->settings());
                c.open();
                Catalogue cat(c);
                ++ready;
                if (!waitUntil(
                        10000, [&] { return ready.load() == 2; }, 0)) {
                    errors[n] << QStringLiteral("the other connection did not come");
                    return;
                }
                // Worker ids 600 and 601 tell the buyers apart; both use the round's label, so
                // each round's sale is counted separately.
                purchase(cat, 600 + n, QStringLiteral("7300"),
                         QStringLiteral("r%1/7300").arg(round), QStringLiteral("Regał ostatni"));
                ++sold;
            } catch (const DbError& e) {
                errors[n] << e.text();
            }
        };
        std::thread a(counter, 0), b(counter, 1);
        a.join();
        b.join();
        // Exactly one buyer succeeds; the errors of both threads are printed to explain a failure.
        EXPECT_EQ(sold.load(), 1) << errors[0].join(' ').toStdString()
                                  << errors[1].join(' ').toStdString();
        EXPECT_EQ(amountOf(QStringLiteral("ODWO_ID = 7300")), QStringLiteral("AMOUNT 0"));
        EXPECT_EQ(purchases(QStringLiteral("LABEL = 'r%1/7300'").arg(round)), 1);
        db_->sql(QStringLiteral("UPDATE ARTICLES SET AMOUNT = 1 WHERE ODWO_ID = 7300;"));
    }
}

// Connects with isql-fb as QUELMORA with the configured password and reads each table directly;
// every attempt must be answered with "no permission".
TEST_F(CatalogueTest, QuelmoraReachesNoTableDirectly) {
    for (const char* table : {"WORKERS", "ARTICLES", "PURCHASES"}) {
        QProcess isql;
        isql.setProcessChannelMode(QProcess::MergedChannels);
        isql.start(QStringLiteral("isql-fb"),
                   {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("QUELMORA"),
                    QStringLiteral("-password"), db_->settings().password,
                    QStringLiteral("localhost/3050:") + db_->path()});
        // The query is written and stdin closed, so isql runs the single statement and exits
        // instead of waiting for more input.
        isql.write(QByteArray("SELECT COUNT(*) FROM ") + table + ";\n");
        isql.closeWriteChannel();
        ASSERT_TRUE(isql.waitForFinished(30000));
        const QString out = QString::fromUtf8(isql.readAll());
        EXPECT_TRUE(out.contains(QStringLiteral("no permission")))
            << table << ": " << out.toStdString();
    }
}

// The catalogue's parameter lists against the procedures the schema really creates: same names in
// the same order, and each declared type the server's own (a text declared longer than the
// server takes would be cut or refused there).
TEST_F(CatalogueTest, DeclaredParametersAreTheServersOwn) {
    // Lists the input parameters (parameter type 0) of every procedure in declared order, with
    // each parameter's field type, character length and scale.
    const QString listing = db_->query(
        QStringLiteral("SELECT TRIM(PP.RDB$PROCEDURE_NAME) AS P, TRIM(PP.RDB$PARAMETER_NAME) AS N, "
                       "F.RDB$FIELD_TYPE AS T, F.RDB$CHARACTER_LENGTH AS L, F.RDB$FIELD_SCALE AS S "
                       "FROM RDB$PROCEDURE_PARAMETERS PP JOIN RDB$FIELDS F "
                       "ON F.RDB$FIELD_NAME = PP.RDB$FIELD_SOURCE WHERE PP.RDB$PARAMETER_TYPE = 0 "
                       "ORDER BY PP.RDB$PROCEDURE_NAME, PP.RDB$PARAMETER_NUMBER;"));
    struct ServerParam {
        QString name;
        int type, length, scale;
    };
    std::map<QString, std::vector<ServerParam>> server;
    QString procedure;
    // The listing comes back one "KEY value" pair per line: a P line names the procedure, an N
    // line starts a new parameter, and the T, L and S lines that follow fill in the parameter last
    // started, e.g. "N I_LABEL" followed by "T 8".
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char(' '), 0, 0);
        const QString value = line.section(QLatin1Char(' '), 1).trimmed();
        if (key == QLatin1String("P"))
            procedure = value;
        else if (key == QLatin1String("N"))
            server[procedure].push_back({value, 0, 0, 0});
        else if (key == QLatin1String("T"))
            server[procedure].back().type = value.toInt();
        else if (key == QLatin1String("L"))
            server[procedure].back().length = value.toInt();
        else if (key == QLatin1String("S"))
            server[procedure].back().scale = value.toInt();
    }
    // Firebird's RDB$FIELD_TYPE codes for INTEGER, DATE, BIGINT and VARCHAR; the catalogue's
    // decimals are expected on BIGINT.
    constexpr int kInteger = 8, kDate = 12, kBigint = 16, kVarchar = 37;
    for (const Catalogue::Entry& e : Catalogue::table()) {
        const QString name = QString::fromLatin1(e.def.procedure);
        // Indexing the map adds an empty list for a procedure the server lacks, so the size check
        // below reports the mismatch instead of reading a missing entry.
        const std::vector<ServerParam>& own = server[name];
        ASSERT_EQ(own.size(), e.def.params.size()) << e.def.procedure;
        for (size_t i = 0; i < own.size(); ++i) {
            const ParamDef& p = e.def.params[i];
            const ServerParam& s = own[i];
            EXPECT_EQ(s.name, QString::fromLatin1(p.name)) << e.def.procedure;
            // Parameters declared with kind None are checked by name and position only.
            switch (p.declared.kind) {
            case Declared::Kind::None:
                break;
            case Declared::Kind::Integer:
                EXPECT_EQ(s.type, kInteger) << e.def.procedure << " " << p.name;
                break;
            case Declared::Kind::Date:
                EXPECT_EQ(s.type, kDate) << e.def.procedure << " " << p.name;
                break;
            case Declared::Kind::Text:
                EXPECT_EQ(s.type, kVarchar) << e.def.procedure << " " << p.name;
                EXPECT_EQ(s.length, p.declared.length) << e.def.procedure << " " << p.name;
                break;
            case Declared::Kind::Decimal:
                EXPECT_EQ(s.type, kBigint) << e.def.procedure << " " << p.name;
                // The server stores scale as a negative number, e.g. -2 for two decimal places, so
                // it is negated before comparing with the declared scale.
                EXPECT_EQ(-s.scale, p.declared.scale) << e.def.procedure << " " << p.name;
                break;
            }
        }
    }
}

} // namespace
