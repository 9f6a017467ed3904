#pragma once

#include "Procedure.h"

// The input parameters of the procedure catalogue, by procedure, each with the form the program
// sets it in. The catalogue's table and every caller name parameters only through these, so a
// misspelt name, or a value of another form, does not build.
namespace qm::db::in {

struct GetWorkerOrders {
    static constexpr IntegerParam I_USER_ID{"I_USER_ID"};
};

struct GetOrdersByDateRange {
    static constexpr DateParam I_DATE_FROM{"I_DATE_FROM"};
    static constexpr DateParam I_DATE_TO{"I_DATE_TO"};
};

// The label key, passed as text: the server converts it to the procedure's INTEGER.
struct GetProductInfo {
    static constexpr TextParam I_LABEL{"I_LABEL"};
};

// The article's fields as CHECK_DATA_BEFORE_IMPORT and IMPORT_DATA_FROM_CSV both take them.
struct ArticleFields {
    static constexpr IntegerParam I_ODWO_ID{"I_ODWO_ID"};
    static constexpr TextParam I_CODE{"I_CODE"};
    static constexpr TextParam I_NAME{"I_NAME"};
    static constexpr TextParam I_NAME_OF_FABRIC{"I_NAME_OF_FABRIC"};
    static constexpr TextParam I_NAME_OF_FABRIC2{"I_NAME_OF_FABRIC2"};
    static constexpr TextParam I_NAME_OF_CORPUS{"I_NAME_OF_CORPUS"};
    static constexpr IntegerParam I_AMOUNT{"I_AMOUNT"};
    static constexpr IntegerParam I_PARENT_OF_ARTICLE_ID{"I_PARENT_OF_ARTICLE_ID"};
};

struct CheckDataBeforeImport : ArticleFields {};

// QBM and price as the file's text; the server converts them.
struct ImportCsv : ArticleFields {
    static constexpr TextParam I_QBM{"I_QBM"};
    static constexpr TextParam I_PRICE{"I_PRICE"};
};

struct WorkersPurchase {
    static constexpr IntegerParam I_USER_ID{"I_USER_ID"};
    static constexpr TextParam I_ODWO_ID{"I_ODWO_ID"}; // the label key
    static constexpr TextParam I_LABEL{"I_LABEL"};
    static constexpr TextParam I_NAME{"I_NAME"};
};

struct WorkersPurchaseWithKey : WorkersPurchase {
    static constexpr TextParam I_WRITE_KEY{"I_WRITE_KEY"};
};

struct RollbackWorkerPurchase {
    static constexpr IntegerParam I_ORDER_ID{"I_ORDER_ID"};
    static constexpr IntegerParam I_ODWO_ID{"I_ODWO_ID"};
    static constexpr TextParam I_NAME{"I_NAME"};
};

// The key and the price as texts; the server converts them.
struct ModifyArticlePrice {
    static constexpr TextParam I_ODWO_ID{"I_ODWO_ID"};
    static constexpr TextParam I_CODE{"I_CODE"};
    static constexpr TextParam I_NAME{"I_NAME"};
    static constexpr TextParam I_PRICE{"I_PRICE"};
};

struct TryWorkersPurchase : WorkersPurchaseWithKey {};

// The number of the write's transaction (a BIGINT), as text.
struct SettleWriteTransaction {
    static constexpr TextParam I_WRITE_TRANSACTION{"I_WRITE_TRANSACTION"};
    static constexpr IntegerParam I_USER_ID{"I_USER_ID"};
    static constexpr TextParam I_LABEL{"I_LABEL"};
    static constexpr TextParam I_NAME{"I_NAME"};
};

struct ClaimWriteKey {
    static constexpr TextParam I_WRITE_KEY{"I_WRITE_KEY"};
};

} // namespace qm::db::in
