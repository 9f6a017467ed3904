#pragma once

#include "Columns.h"
#include "Procedure.h"

#include <QStringList>
#include <optional>

namespace qm::db {

// One component per procedure of the fixed catalogue, all bound to one connection. The catalogue
// itself (procedure, kind, transaction, SQL text, parameters) is written once, in table(); each
// component below takes its entry from there.
struct Catalogue {
    explicit Catalogue(Connection& connection);
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // One entry of the catalogue: the component it configures and the procedure's definition.
    struct Entry {
        Procedure Catalogue::*component;
        ProcedureDef def;
    };
    // The only SQL the program ever sends, in catalogue order.
    static const std::vector<Entry>& table();
    // The definition a component takes from the table.
    static const ProcedureDef& defOf(Procedure Catalogue::*component);

    // The version of the schema this program works with.
    static constexpr int kSchemaVersion = 4;
    // The database's schema version and its own identity, which backup and restore keep; version
    // 0 and no identity for a database made by an earlier version (it has no such procedure).
    // Asked once after each attach.
    struct DatabaseIdentity {
        int schemaVersion = 0;
        QString id;
    };
    DatabaseIdentity databaseIdentity();
    // The operator's sentence for a database whose schema is not this version's, naming the
    // database and what was found; empty when the schema is this version's.
    QString schemaProblem(const QString& database);

private:
    Connection& connection_;
    std::optional<DatabaseIdentity> identity_;
    int identityAttach_ = -1;

public:
    Procedure ibcspGetWorkersData{connection_, defOf(&Catalogue::ibcspGetWorkersData)};
    Procedure ibcspGetWorkersOrders{connection_, defOf(&Catalogue::ibcspGetWorkersOrders)};
    Procedure ibcspGetWorkerOrders{connection_, defOf(&Catalogue::ibcspGetWorkerOrders)};
    Procedure ibcspGetOrdersByDateRange{connection_, defOf(&Catalogue::ibcspGetOrdersByDateRange)};
    Procedure ibcspGetWorkersOrdersID{connection_, defOf(&Catalogue::ibcspGetWorkersOrdersID)};
    Procedure ibcspGetProductInfo{connection_, defOf(&Catalogue::ibcspGetProductInfo)};
    Procedure ibcspGetAllProductsInfo{connection_, defOf(&Catalogue::ibcspGetAllProductsInfo)};
    Procedure ibcspCheckDataBeforeImport{connection_,
                                         defOf(&Catalogue::ibcspCheckDataBeforeImport)};
    Procedure ibcspCurrentServerDate{connection_, defOf(&Catalogue::ibcspCurrentServerDate)};
    Procedure ibcspWorkersPurchase{connection_, defOf(&Catalogue::ibcspWorkersPurchase)};
    Procedure ibcspRollbackWorkerPurchase{connection_,
                                          defOf(&Catalogue::ibcspRollbackWorkerPurchase)};
    Procedure ibcspImportCSV{connection_, defOf(&Catalogue::ibcspImportCSV)};
    Procedure ibcspModifyArticlePrice{connection_, defOf(&Catalogue::ibcspModifyArticlePrice)};
    // Added for writes whose answer is lost: a purchase write under the workstation's key, the
    // fence that settles such a write by its key, and the schema's version and identity.
    Procedure ibcspWorkersPurchaseWithKey{connection_,
                                          defOf(&Catalogue::ibcspWorkersPurchaseWithKey)};
    Procedure ibcspClaimWriteKey{connection_, defOf(&Catalogue::ibcspClaimWriteKey)};
    Procedure ibcspGetDatabaseIdentity{connection_, defOf(&Catalogue::ibcspGetDatabaseIdentity)};
    // Added for a purchase in one turn on the wire: the amount tested and the purchase recorded
    // under the workstation's key in one call, committed by the server as the call ends; and the
    // settling of a write of the previous version by the number of its transaction.
    Procedure ibcspTryWorkersPurchase{connection_, defOf(&Catalogue::ibcspTryWorkersPurchase)};
    Procedure ibcspSettleWriteTransaction{connection_,
                                          defOf(&Catalogue::ibcspSettleWriteTransaction)};

    // Closes every component (their results and prepared statements).
    void closeAll();
};

} // namespace qm::db
