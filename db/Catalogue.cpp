/*
 * Keeps the one table that pairs each Procedure member of Catalogue with its definition: name,
 * server procedure, kind, transaction role, SQL text and declared parameters. Each member finds
 * its definition through defOf by member pointer while a Catalogue is being built. closeAll walks
 * the same table to close every member. databaseIdentity asks the server for the schema version
 * and database id, and keeps the answer until the connection reconnects or is marked lost.
 * schemaProblem turns a version other than kSchemaVersion into the operator's sentence.
 */
#include "Catalogue.h"

#include "Params.h"

#include "FbClient.h"

#include <QStringList>
#include <algorithm>
#include <stdexcept>

namespace qm::db {

// The vector is a function-local static, built on the first call and kept to the end of the
// process. It must exist before any Catalogue does, because defOf reads it while the members are
// initialised.
const std::vector<Catalogue::Entry>& Catalogue::table() {
    using K = ProcedureKind;
    using T = TransactionRole;
    using D = Declared;
    // Kind and transaction role are set apart from each other: CLAIM_WRITE_KEY and
    // SETTLE_WRITE_TRANSACTION are queries run under OnlySave. TRY_WORKERS_PURCHASE is the only
    // Committed entry and the only one with a sixth field, a list holding col::kPurchaseState.
    static const std::vector<Entry> entries = {
        {&Catalogue::ibcspGetWorkersData,
         {"ibcspGetWorkersData",
          "GET_WORKERS_DATA",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM GET_WORKERS_DATA",
          {}}},
        {&Catalogue::ibcspGetWorkersOrders,
         {"ibcspGetWorkersOrders",
          "GET_WORKERS_ORDERS",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM GET_WORKERS_ORDERS",
          {}}},
        {&Catalogue::ibcspGetWorkerOrders,
         {"ibcspGetWorkerOrders",
          "GET_WORKER_ORDERS",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM GET_WORKER_ORDERS(:I_USER_ID)",
          {{in::GetWorkerOrders::I_USER_ID, D::integer()}}}},
        {&Catalogue::ibcspGetOrdersByDateRange,
         {"ibcspGetOrdersByDateRange",
          "GET_ORDERS_BY_DATE_RANGE",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM GET_ORDERS_BY_DATE_RANGE(:I_DATE_FROM, :I_DATE_TO)",
          {{in::GetOrdersByDateRange::I_DATE_FROM, D::date()},
           {in::GetOrdersByDateRange::I_DATE_TO, D::date()}}}},
        {&Catalogue::ibcspGetWorkersOrdersID,
         {"ibcspGetWorkersOrdersID",
          "GET_WORKERS_ORDERS_ID",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM GET_WORKERS_ORDERS_ID",
          {}}},
        {&Catalogue::ibcspGetProductInfo,
         {"ibcspGetProductInfo",
          "GET_PRODUCT_INFO",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM GET_PRODUCT_INFO(:I_LABEL)",
          {{in::GetProductInfo::I_LABEL, D::integer()}}}},
        {&Catalogue::ibcspGetAllProductsInfo,
         {"ibcspGetAllProductsInfo",
          "GET_ALL_PRODUCTS_INFO",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM GET_ALL_PRODUCTS_INFO",
          {}}},
        {&Catalogue::ibcspCheckDataBeforeImport,
         {"ibcspCheckDataBeforeImport",
          "CHECK_DATA_BEFORE_IMPORT",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM CHECK_DATA_BEFORE_IMPORT(:I_ODWO_ID, :I_CODE, :I_NAME, :I_NAME_OF_FABRIC, "
          ":I_NAME_OF_FABRIC2, :I_NAME_OF_CORPUS, :I_AMOUNT, :I_PARENT_OF_ARTICLE_ID)",
          {{in::CheckDataBeforeImport::I_ODWO_ID, D::integer()},
           {in::CheckDataBeforeImport::I_CODE, D::text(80)},
           {in::CheckDataBeforeImport::I_NAME, D::text(80)},
           {in::CheckDataBeforeImport::I_NAME_OF_FABRIC, D::text(80)},
           {in::CheckDataBeforeImport::I_NAME_OF_FABRIC2, D::text(80)},
           {in::CheckDataBeforeImport::I_NAME_OF_CORPUS, D::text(80)},
           {in::CheckDataBeforeImport::I_AMOUNT, D::integer()},
           {in::CheckDataBeforeImport::I_PARENT_OF_ARTICLE_ID, D::integer()}}}},
        {&Catalogue::ibcspCurrentServerDate,
         {"ibcspCurrentServerDate",
          "CURRENT_SERVER_DATE",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM CURRENT_SERVER_DATE",
          {}}},
        {&Catalogue::ibcspWorkersPurchase,
         {"ibcspWorkersPurchase",
          "WORKERS_PURCHASE",
          K::Execute,
          T::OnlySave,
          "EXECUTE PROCEDURE WORKERS_PURCHASE(:I_USER_ID, :I_ODWO_ID, :I_LABEL, :I_NAME)",
          {{in::WorkersPurchase::I_USER_ID, D::integer()},
           {in::WorkersPurchase::I_ODWO_ID, D::integer()},
           {in::WorkersPurchase::I_LABEL, D::text(200)},
           {in::WorkersPurchase::I_NAME, D::text(100)}}}},
        {&Catalogue::ibcspRollbackWorkerPurchase,
         {"ibcspRollbackWorkerPurchase",
          "ROLLBACK_WORKER_PURCHASE",
          K::Execute,
          T::OnlySave,
          "EXECUTE PROCEDURE ROLLBACK_WORKER_PURCHASE(:I_ORDER_ID, :I_ODWO_ID, :I_NAME)",
          {{in::RollbackWorkerPurchase::I_ORDER_ID, D::none()},
           {in::RollbackWorkerPurchase::I_ODWO_ID, D::integer()},
           {in::RollbackWorkerPurchase::I_NAME, D::text(100)}}}},
        {&Catalogue::ibcspImportCSV,
         {"ibcspImportCSV",
          "IMPORT_DATA_FROM_CSV",
          K::Execute,
          T::OnlySave,
          "EXECUTE PROCEDURE IMPORT_DATA_FROM_CSV(:I_ODWO_ID, :I_CODE, :I_NAME, :I_NAME_OF_FABRIC, "
          ":I_NAME_OF_FABRIC2, :I_NAME_OF_CORPUS, :I_AMOUNT, :I_PARENT_OF_ARTICLE_ID, :I_QBM, "
          ":I_PRICE)",
          {{in::ImportCsv::I_ODWO_ID, D::integer()},
           {in::ImportCsv::I_CODE, D::text(80)},
           {in::ImportCsv::I_NAME, D::text(80)},
           {in::ImportCsv::I_NAME_OF_FABRIC, D::text(80)},
           {in::ImportCsv::I_NAME_OF_FABRIC2, D::text(80)},
           {in::ImportCsv::I_NAME_OF_CORPUS, D::text(80)},
           {in::ImportCsv::I_AMOUNT, D::integer()},
           {in::ImportCsv::I_PARENT_OF_ARTICLE_ID, D::integer()},
           {in::ImportCsv::I_QBM, D::none()},
           {in::ImportCsv::I_PRICE, D::none()}}}},
        {&Catalogue::ibcspModifyArticlePrice,
         {"ibcspModifyArticlePrice",
          "MODIFY_ARTICLE_PRICE",
          K::Execute,
          T::OnlySave,
          "EXECUTE PROCEDURE MODIFY_ARTICLE_PRICE(:I_ODWO_ID, :I_CODE, :I_NAME, :I_PRICE)",
          {{in::ModifyArticlePrice::I_ODWO_ID, D::integer()},
           {in::ModifyArticlePrice::I_CODE, D::text(50)},
           {in::ModifyArticlePrice::I_NAME, D::text(100)},
           {in::ModifyArticlePrice::I_PRICE, D::decimal(20, 2)}}}},
        {&Catalogue::ibcspWorkersPurchaseWithKey,
         {"ibcspWorkersPurchaseWithKey",
          "WORKERS_PURCHASE_WITH_KEY",
          K::Execute,
          T::OnlySave,
          "EXECUTE PROCEDURE WORKERS_PURCHASE_WITH_KEY(:I_WRITE_KEY, :I_USER_ID, :I_ODWO_ID, "
          ":I_LABEL, :I_NAME)",
          {{in::WorkersPurchaseWithKey::I_WRITE_KEY, D::text(32)},
           {in::WorkersPurchaseWithKey::I_USER_ID, D::integer()},
           {in::WorkersPurchaseWithKey::I_ODWO_ID, D::integer()},
           {in::WorkersPurchaseWithKey::I_LABEL, D::text(200)},
           {in::WorkersPurchaseWithKey::I_NAME, D::text(100)}}}},
        {&Catalogue::ibcspClaimWriteKey,
         {"ibcspClaimWriteKey",
          "CLAIM_WRITE_KEY",
          K::Query,
          T::OnlySave,
          "SELECT * FROM CLAIM_WRITE_KEY(:I_WRITE_KEY)",
          {{in::ClaimWriteKey::I_WRITE_KEY, D::text(32)}}}},
        {&Catalogue::ibcspGetDatabaseIdentity,
         {"ibcspGetDatabaseIdentity",
          "GET_DATABASE_IDENTITY",
          K::Query,
          T::OnlyLoad,
          "SELECT * FROM GET_DATABASE_IDENTITY",
          {}}},
        {&Catalogue::ibcspTryWorkersPurchase,
         {"ibcspTryWorkersPurchase",
          "TRY_WORKERS_PURCHASE",
          K::Committed,
          T::OnlySave,
          "EXECUTE PROCEDURE TRY_WORKERS_PURCHASE(:I_WRITE_KEY, :I_USER_ID, :I_ODWO_ID, :I_LABEL, "
          ":I_NAME)",
          {{in::TryWorkersPurchase::I_WRITE_KEY, D::text(32)},
           {in::TryWorkersPurchase::I_USER_ID, D::integer()},
           {in::TryWorkersPurchase::I_ODWO_ID, D::integer()},
           {in::TryWorkersPurchase::I_LABEL, D::text(200)},
           {in::TryWorkersPurchase::I_NAME, D::text(100)}},
          {col::kPurchaseState}}},
        {&Catalogue::ibcspSettleWriteTransaction,
         {"ibcspSettleWriteTransaction",
          "SETTLE_WRITE_TRANSACTION",
          K::Query,
          T::OnlySave,
          "SELECT * FROM SETTLE_WRITE_TRANSACTION(:I_WRITE_TRANSACTION, :I_USER_ID, :I_LABEL, "
          ":I_NAME)",
          {{in::SettleWriteTransaction::I_WRITE_TRANSACTION, D::none()},
           {in::SettleWriteTransaction::I_USER_ID, D::integer()},
           {in::SettleWriteTransaction::I_LABEL, D::text(200)},
           {in::SettleWriteTransaction::I_NAME, D::text(100)}}}},
    };
    return entries;
}

// This is a linear scan that returns the first entry whose member pointer matches. Each component
// runs it once, from its default member initialiser.
const ProcedureDef& Catalogue::defOf(Procedure Catalogue::*component) {
    for (const Entry& e : table())
        if (e.component == component)
            return e.def;
    // A Procedure member added to Catalogue without a table entry ends up here during member
    // initialisation, so constructing any Catalogue then throws.
    throw std::logic_error("a catalogue component without its entry");
}

// connection_ is declared before the Procedure members, and members are initialised in declaration
// order. The reference is therefore bound before each component is built with it.
Catalogue::Catalogue(Connection& connection) : connection_(connection) {}

Catalogue::DatabaseIdentity Catalogue::databaseIdentity() {
    // The cached answer counts only for the attach it was read on. For example, read at
    // reconnects() == 2, it is reused until a reconnect makes the count 3, or until the connection
    // is marked lost; then the server is asked again.
    if (identity_ && identityAttach_ == connection_.reconnects() && !connection_.lost())
        return *identity_;
    // The catalogue's own component is used, so its prepared statement is reused by later asks.
    Procedure& p = ibcspGetDatabaseIdentity;
    DatabaseIdentity identity;
    try {
        p.open();
        // An answer without a row is an error, not an old database; the catch below rethrows it,
        // since it carries none of the three codes.
        if (!p.onRow())
            throw DbError(QStringLiteral("Serwer bazy danych nie podał identyfikatora bazy "
                                         "danych (GET_DATABASE_IDENTITY nie zwróciła wiersza)."));
        // The id is trimmed, so whitespace around it in the server's answer does not become part
        // of the identity.
        identity = {p.asInteger(col::kSchemaVersion), p.asText(col::kDatabaseId).trimmed()};
        // Closing on both the success and the failure path keeps no result set open on the
        // component; on failure it is closed before deciding whether to rethrow.
        p.close();
    } catch (const DbError& e) {
        p.close();
        // Only a database made by an earlier version, which has no such procedure (or does not
        // let the program run it), is one without an identity; any other failure (a server that
        // is starting or stopping, a lost line) is the failure it is, and nothing is remembered.
        if (!e.hasCode(isc_dsql_relation_err) && !e.hasCode(isc_dsql_procedure_err) &&
            !e.hasCode(isc_no_priv))
            throw;
        // This fallback is cached below like a real answer, so the database counts as old until
        // the next reconnect.
        identity = {0, QString()};
    }
    identity_ = identity;
    // The identity is stored together with the attach count it was read under; the count starts at
    // -1 for "never read", which matters only while identity_ is empty.
    identityAttach_ = connection_.reconnects();
    return identity;
}

QString Catalogue::schemaProblem(const QString& database) {
    // Failures other than the three codes caught in databaseIdentity pass through to the caller as
    // DbError.
    const DatabaseIdentity identity = databaseIdentity();
    // Both a matching version and a non-empty id are needed for an empty answer. A version-4
    // answer without an id falls through to the earlier-version sentence, with found reading
    // "wersja 4".
    if (identity.schemaVersion == kSchemaVersion && !identity.id.isEmpty())
        return {};
    // A newer schema, for example 5 against 4, asks for a newer program rather than a database
    // upgrade.
    if (identity.schemaVersion > kSchemaVersion)
        return QStringLiteral("Baza danych %1 ma schemat w wersji %2, nowszej niż ta wersja "
                              "programu (%3). Zainstaluj na stanowisku nową wersję programu.")
            .arg(database)
            .arg(identity.schemaVersion)
            .arg(kSchemaVersion);
    // Version 0 is what the fallback in databaseIdentity stores, so it is reported as the missing
    // procedure rather than as a version number.
    const QString found = identity.schemaVersion == 0
                              ? QStringLiteral("brak procedury GET_DATABASE_IDENTITY")
                              : QStringLiteral("wersja %1").arg(identity.schemaVersion);
    // The two-argument arg fills %1 and %2 in one pass, so a database name that itself contains
    // "%2" is not rewritten by the second argument; the last arg then fills %3.
    return QStringLiteral("Baza danych %1 ma schemat wcześniejszej wersji programu (%2; ta wersja "
                          "potrzebuje wersji %3). Bez niego program nie może ustalić, czy zakup, "
                          "którego zapis przerwała utrata połączenia, został zapisany. Uaktualnij "
                          "bazę poleceniem quelmora-server-setup na serwerze bazy danych "
                          "(artykuły i zakupy zostaną zachowane).")
        .arg(database, found)
        .arg(kSchemaVersion);
}

void Catalogue::closeAll() {
    // The table's order is the order in which the components are closed.
    for (const Entry& e : table()) {
        // The member pointer applied to this picks this catalogue's own component.
        Procedure& p = this->*e.component;
        p.close();
        // The result is closed before the prepared statement is released. A DbError from
        // releaseStatement is not caught here, so it ends the walk and leaves the later components
        // untouched.
        p.releaseStatement();
    }
}

} // namespace qm::db
