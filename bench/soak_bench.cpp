// A long fair day in one counter process, through the counter's own logic on the local server:
// 5,000 completions of 4 items each (20,000 items, every label used once, 1,000 buyers), with the
// sales of all workers listed 50 times, the article list refreshed 50 times, and 20 PDFs and 20
// CSV files of the listing written, spread evenly over the day. Every 1,000 items it prints the
// resident memory twice: as it is, and with the listing and the article list emptied (the grids
// and the rows their procedures keep) and the allocator's free pages given back, which leaves out
// what the growing listing itself holds. The
// second must grow by less than 5 MB after the first 1,000 items; the exit status says whether
// it did.
// Run on demand: build/bench/bench_soak [completions]   (default 5000)
#include "BenchSupport.h"
#include "catalogue/ArticleList.h"
#include "core/Dialogs.h"
#include "core/GridTable.h"
#include "counter/SaleCounter.h"
#include "db/Catalogue.h"
#include "db/Connection.h"
#include "reports/GridReport.h"
#include "reports/SalesListing.h"
#include "support/MemorySaleControls.h"
#include "support/TestDatabase.h"
#include "workers/WorkerDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include <stdexcept>
#include <string>
#include <unistd.h>

using qm::bench::Clock;
using qm::bench::require;
using qm::bench::seconds;
using qm::counter::SaleCounter;

namespace {

constexpr int kItemsPerCompletion = 4;
constexpr int kKeys = 100;             // label keys 880000 to 880099, one article each
constexpr int kBuyers = 1000;          // workers 200000 to 200999
constexpr int kListings = 50;          // and as many article list refreshes
constexpr int kReports = 20;           // PDFs, and as many CSV files
constexpr double kAllowedGrowthMb = 5; // after the warm-up
constexpr int kRepeats = 20;           // listings of the whole day at its end
constexpr int kPdfRepeats = 5;         // and PDFs of it

const char* const kArrange = R"(SET TERM ^ ;
EXECUTE BLOCK AS
    DECLARE I INTEGER = 0;
BEGIN
    WHILE (I < 1000) DO
    BEGIN
        INSERT INTO WORKERS (REFERENCE_NUMBER, NAME, SURNAME, ADDRESS, POSTCODE, STREET,
                             INSTITUTION)
        VALUES (200000 + :I, 'Imię ' || :I, 'Nazwisko ' || :I, 'Swarzędz', '62-020',
                'ul. Długa ' || :I, 'Zakład ' || MOD(:I, 12));
        I = I + 1;
    END
    I = 0;
    WHILE (I < 100) DO
    BEGIN
        INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, NAME_OF_FABRIC, AMOUNT, PRICE)
        VALUES (880000 + :I, 'S-' || :I, 'Fotel targowy ' || :I, 'Welur', 1000000, 499);
        I = I + 1;
    END
END^
SET TERM ; ^)";

// The allocator's blocks in use, the large ones it maps on their own included.
double heapInUseMb() {
    const auto info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Every question answered "TAK", the report form alternating as the day asks for it, files saved
// in a folder of the run; a notice other than "CSV saved" counts as a refusal.
class FairDialogs : public qm::bench::YesDialogs {
public:
    explicit FairDialogs(QString folder) : folder_(std::move(folder)) {}
    qm::ModalResult messageDialog(const QString& text, qm::DialogKind kind,
                                  const QStringList& captions) override {
        if (captions.contains(QStringLiteral("CSV")))
            return wantPdf ? qm::ModalResult::Yes : qm::ModalResult::No;
        return YesDialogs::messageDialog(text, kind, captions);
    }
    void information(const QString& text) override {
        if (text.startsWith(QStringLiteral("Plik z rozszerzeniem CSV")))
            ++csvFiles;
        else
            YesDialogs::information(text);
    }
    QString saveFile(const QString&, const QString&, const QString& suggested) override {
        ++pdfFiles;
        return folder_ + QStringLiteral("/") + suggested + QStringLiteral(".pdf");
    }
    bool openDocument(const QString&) override { return true; }

    bool wantPdf = true;
    int pdfFiles = 0;
    int csvFiles = 0;

private:
    QString folder_;
};

class AllSalesControls : public qm::reports::SalesReportControls {
public:
    bool allSellsChecked() const override { return true; }
    bool workerIdChecked() const override { return false; }
    bool dateRangeChecked() const override { return false; }
    QDate pickerDate(qm::reports::DatePicker) const override { return QDate::currentDate(); }
    void setPickerDate(qm::reports::DatePicker, const QDate&) override {}
    void setEnabled(qm::reports::ReportControl, bool) override {}
    bool isEnabled(qm::reports::ReportControl) const override { return true; }
};

int run(int completions) {
    QTemporaryDir folder;
    require(folder.isValid(), "a folder for the reports");
    require(QDir::setCurrent(folder.path()), "the reports' folder is the working directory");
    qm::test::TestDatabase db(QStringLiteral("bench-soak"));
    db.sql(QString::fromUtf8(kArrange));

    qm::db::Connection connection(db.settings());
    connection.open();
    qm::db::Catalogue catalogue(connection);
    FairDialogs dialogs(folder.path());
    qm::workers::WorkerDirectory workers;
    workers.load(catalogue, dialogs);
    require(!workers.isEmpty() && dialogs.notices == 0, "the worker directory loads");

    qm::test::MemorySaleControls saleControls;
    qm::GridTable basketView(SaleCounter::basketViewColumns());
    qm::GridTable checkView(SaleCounter::checkViewColumns());
    // Each write is noted in a journal before it is sent, as at the counter.
    QTemporaryDir journalDir;
    qm::counter::PurchaseJournal journal(
        journalDir.filePath(QStringLiteral("niepewne-zakupy.json")));
    qm::counter::PurchaseRecovery recovery(dialogs, connection, catalogue, journal);
    SaleCounter counter(dialogs, catalogue, workers, saleControls, basketView, checkView, recovery,
                        [] {});
    counter.cxSellTabSheetShow();

    AllSalesControls listingControls;
    qm::GridTable listingGrid(qm::reports::SalesListing::listingColumns());
    qm::reports::SalesListing listing(dialogs, catalogue, workers, listingControls, listingGrid);
    listing.cxReportForSellsTabSheetShow();
    qm::GridTable articleGrid(qm::catalogue::ArticleList::articleListColumns());
    qm::catalogue::ArticleList articles(dialogs, catalogue, articleGrid);

    const int listingEvery = std::max(1, completions / kListings);
    const int reportEvery = std::max(1, completions / kReports);
    const int items = completions * kItemsPerCompletion;
    int label = 0, listings = 0, refreshes = 0, reports = 0;
    double baseline = 0, highest = 0;
    const auto start = Clock::now();
    std::printf("%8s %10s %12s %12s %10s %14s\n", "items", "seconds", "rss MB", "steady MB",
                "heap MB", "listing rows");
    for (int c = 0; c < completions; ++c) {
        saleControls.chooseSellMode();
        counter.SellRadioButtonClick();
        saleControls.workerId = QString::number(200000 + c % kBuyers);
        counter.WorkerIDEditKeyPress(SaleCounter::kEnter);
        for (int k = 0; k < kItemsPerCompletion; ++k, ++label) {
            saleControls.productId =
                QStringLiteral("12/%1/%2").arg(880000 + label % kKeys).arg(label);
            counter.ProductIDEditKeyPress(SaleCounter::kEnter);
        }
        require(counter.arrayForShoppingProcess().size() == size_t(kItemsPerCompletion),
                "every scan put its article into the basket");
        counter.FinalizeSellButtonClick();
        require(counter.arrayForShoppingProcess().empty() && dialogs.notices == 0,
                "the completion recorded the basket without a notice");

        if ((c + 1) % listingEvery == 0 && listings < kListings) {
            listing.AllSellsRadioButtonClick();
            require(listingGrid.rows() == label, "the listing shows every sale");
            articles.RefreshDataButtonClick();
            require(articleGrid.rows() == kKeys, "the article list shows every article");
            ++listings;
            ++refreshes;
        }
        if ((c + 1) % reportEvery == 0 && reports < kReports) {
            dialogs.wantPdf = true;
            qm::reports::generateReport(dialogs, listingGrid, listing.reportKind());
            dialogs.wantPdf = false;
            qm::reports::generateReport(dialogs, listingGrid, listing.reportKind());
            ++reports;
        }
        // Between two operations the window's event loop runs: posted events, deferred deletes
        // and Qt's own cache clean-ups happen there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (dialogs.notices != 0)
            throw std::runtime_error("a notice: " + dialogs.lastNotice.toStdString());

        if (label % 1000 == 0) {
            const double rss = residentMb();
            const int rows = listingGrid.rows();
            // The lists and the procedure components, which keep the rows of their last query
            // by design, let go of what the growing listing holds.
            listingGrid.clearRows();
            articleGrid.clearRows();
            catalogue.ibcspGetWorkersOrders.close();
            catalogue.ibcspGetAllProductsInfo.close();
            malloc_trim(0);
            const double steady = residentMb();
            const double heap = heapInUseMb();
            std::printf("%8d %10.1f %12.1f %12.1f %10.1f %14d\n", label, seconds(start), rss,
                        steady, heap, rows);
            std::fflush(stdout);
            if (label == 1000)
                baseline = steady;
            highest = std::max(highest, steady);
        }
    }
    const int dayPdfs = dialogs.pdfFiles, dayCsvs = dialogs.csvFiles;
    // The same long listing again and again: memory that tracks the largest result levels off
    // here, memory lost with every listing would go on growing.
    const auto steadyNow = [&] {
        listingGrid.clearRows();
        catalogue.ibcspGetWorkersOrders.close();
        malloc_trim(0);
        return residentMb();
    };
    listing.AllSellsRadioButtonClick();
    const double beforeRepeats = steadyNow();
    for (int i = 0; i < kRepeats; ++i)
        listing.AllSellsRadioButtonClick();
    const double afterRepeats = steadyNow();
    std::printf("the listing of all %d sales %d times more: steady memory %.1f MB, then %.1f MB\n",
                items, kRepeats, beforeRepeats, afterRepeats);
    // And its PDF, a few times over: the same test for what drawing a report keeps.
    listing.AllSellsRadioButtonClick();
    dialogs.wantPdf = true;
    double heapBeforePdfs = 0;
    for (int i = 0; i <= kPdfRepeats; ++i) {
        if (i == 1)
            heapBeforePdfs = heapInUseMb();
        qm::reports::generateReport(dialogs, listingGrid, listing.reportKind());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    std::printf("its PDF %d times more: heap in use %.1f MB, then %.1f MB\n", kPdfRepeats,
                heapBeforePdfs, heapInUseMb());

#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer: who holds the memory still in use at the end of the day.
    listingGrid.clearRows();
    articleGrid.clearRows();
    catalogue.ibcspGetWorkersOrders.close();
    catalogue.ibcspGetAllProductsInfo.close();
    __sanitizer_print_memory_profile(90, 15);
#endif

    const int expected = items;
    const QString count = db.query(QStringLiteral("SELECT COUNT(*) AS N FROM PURCHASES;"));
    const int inDatabase = count.simplified().section(QLatin1Char(' '), -1).toInt();
    std::printf("%d items in %d completions in %.0f s; %d listings of all sales, %d article list "
                "refreshes, %d PDFs, %d CSV files; %d purchases in the database\n",
                items, completions, seconds(start), listings, refreshes, dayPdfs, dayCsvs,
                inDatabase);
    const double growth = highest - baseline;
    std::printf("steady memory after the first 1,000 items: %.1f MB, highest later %.1f MB, "
                "growth %.1f MB (allowed %.0f MB)\n",
                baseline, highest, growth, kAllowedGrowthMb);
    return inDatabase == expected && growth < kAllowedGrowthMb ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // The PDFs are drawn with the report fonts, which need the GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench-soak"));
    const int completions = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (completions < 250) {
        std::fprintf(stderr, "usage: bench_soak [completions, at least 250]\n");
        return 2;
    }
    try {
        return run(completions);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_soak: %s\n", e.what());
    }
    return 1;
}
