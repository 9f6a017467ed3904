#include "Session.h"

#include "catalogue/ArticleImport.h"
#include "catalogue/ArticleList.h"
#include "core/Error.h"
#include "counter/SaleCounter.h"
#include "reports/SalesListing.h"

namespace qm::shell {

Session::Session(const db::DeploymentSettings& settings, Dialogs& dialogs)
    : dialogs_(dialogs), settings_(settings), ibcdbQXR_(std::make_unique<db::Connection>(settings)),
      catalogue_(std::make_unique<db::Catalogue>(*ibcdbQXR_)),
      journal_(counter::PurchaseJournal::defaultPath()),
      recovery_(
          std::make_unique<counter::PurchaseRecovery>(dialogs, *ibcdbQXR_, *catalogue_, journal_)),
      basketTable_(counter::SaleCounter::basketViewColumns()),
      checkTable_(counter::SaleCounter::checkViewColumns()),
      sellsTable_(reports::SalesListing::listingColumns()),
      importErrorsTable_(catalogue::ArticleImport::errorListColumns()),
      articlesTable_(catalogue::ArticleList::articleListColumns()) {
    // A call the server does not answer shows the waiting box and is given up at its deadline.
    ibcdbQXR_->setWaiting(&dialogs);
}

Session::~Session() {
    // The procedure components go before the connection they run on.
    recovery_.reset();
    catalogue_.reset();
    ibcdbQXR_.reset();
}

void Session::open() {
    ibcdbQXR_->open();
    // A database of another version cannot settle a lost purchase write the way this one does.
    const QString problem = catalogue_->schemaProblem(settings_.connectionString());
    if (!problem.isEmpty())
        throw AppError(problem);
}

void Session::close() {
    // Nothing can be reported any more, and nothing may escape into the window's close: a server
    // that does not answer lets the attachment go with everything on it.
    try {
        ibcdbQXR_->close();
        catalogue_->closeAll();
    } catch (const Error&) {
    }
}

} // namespace qm::shell
