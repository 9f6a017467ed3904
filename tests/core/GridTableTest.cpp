// The grid's memory: a long list that is cleared gives its memory back, so a counter that once
// listed a whole fair day does not keep that list's size for the rest of the day; texts of a
// shared list shown without copies, for as long as the grid holds them.
#include "core/GridTable.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>
#include <stdexcept>

namespace {

// Bytes the allocator has handed out and not got back; 0 when it does not say (under a
// sanitizer's own allocator).
long long heapInUse() {
    const auto info = mallinfo2(); // the small blocks, and the large ones mapped on their own
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

TEST(GridTable, ClearingALongListGivesItsMemoryBack) {
    qm::GridTable grid({{QStringLiteral("A")},
                        {QStringLiteral("B")},
                        {QStringLiteral("C")},
                        {QStringLiteral("D")}});
    const long long before = heapInUse();
    constexpr int kRows = 100'000;
    grid.reserveRows(kRows);
    for (int r = 0; r < kRows; ++r) {
        const int row = grid.appendRow();
        grid.setText(row, 0, QString::number(r));
        grid.setNumber(row, 1, r / 4.0);
    }
    const long long filled = heapInUse();
    if (filled - before < 1'000'000)
        GTEST_SKIP() << "the allocator does not report what it has handed out";
    grid.clearRows();
    EXPECT_EQ(grid.rows(), 0);
    EXPECT_LT(heapInUse() - before, (filled - before) / 20)
        << "before " << before << ", filled " << filled << ", cleared " << heapInUse();
}

// A refill takes the room of the list before it and shows only its own texts; the room it does
// not take goes when its filling ends, and clearing gives the rest back even with no row left.
TEST(GridTable, ARefillTakesTheRoomOfTheListBefore) {
    qm::GridTable grid({{QStringLiteral("A")}, {QStringLiteral("B")}});
    const long long before = heapInUse();
    constexpr int kRows = 50'000;
    const auto fill = [&](int rows, const QString& prefix) {
        qm::GridTable::Bulk bulk(grid);
        grid.reserveRows(rows);
        for (int r = 0; r < rows; ++r) {
            const int row = grid.appendRow();
            grid.setText(row, 0, prefix + QString::number(r));
            grid.setWhole(row, 1, r);
        }
    };
    fill(kRows, QStringLiteral("stary wiersz "));
    const long long filled = heapInUse();
    if (filled - before < 1'000'000)
        GTEST_SKIP() << "the allocator does not report what it has handed out";

    grid.clearRowsForRefill();
    EXPECT_EQ(grid.rows(), 0);
    fill(kRows, QStringLiteral("nowy wiersz "));
    EXPECT_LT(heapInUse() - filled, (filled - before) / 20) << "the refill took new memory";
    ASSERT_EQ(grid.rows(), kRows);
    for (int r : {0, 1, kRows / 2, kRows - 1}) {
        EXPECT_EQ(grid.text(r, 0), QStringLiteral("nowy wiersz %1").arg(r));
        EXPECT_EQ(grid.text(r, 1), QString::number(r));
    }

    grid.clearRowsForRefill();
    const long long held = heapInUse();
    fill(10, QStringLiteral("krótki "));
    // The texts took about half the room; what the ten rows did not take is gone.
    EXPECT_GT(held - heapInUse(), (filled - before) / 4) << "the texts' room was kept";
    EXPECT_EQ(grid.text(9, 0), QStringLiteral("krótki 9"));
    grid.clearRowsForRefill();
    grid.clearRows();
    EXPECT_LT(heapInUse() - before, (filled - before) / 20)
        << "before " << before << ", filled " << filled << ", cleared " << heapInUse();
}

// Cells showing the texts of a shared list show the list's own texts, keep the list while the
// grid holds their rows (its owner may have made a new one meanwhile), and a text the list does
// not have is refused with the cell left as it was.
TEST(GridTable, SharedTextsStayShownWhileTheGridHoldsThem) {
    const QStringList texts = {QStringLiteral("Swarzędz"), QString(),
                               QStringLiteral("ul. Długa 1")};
    auto list = std::make_shared<qm::TextList>();
    for (const QString& text : texts)
        list->append(text);
    EXPECT_EQ(list->toStringList(), texts);
    qm::GridTable grid({{QStringLiteral("A")}, {QStringLiteral("B")}, {QStringLiteral("C")}});
    grid.appendRow();
    for (int i = 0; i < 3; ++i)
        grid.setSharedText(0, i, list, i);
    EXPECT_THROW(grid.setSharedText(0, 0, list, 3), std::out_of_range);
    EXPECT_THROW(grid.setSharedText(0, 0, list, -1), std::out_of_range);

    const std::weak_ptr<const qm::TextList> held = list;
    list.reset(); // the owner's next list replaces it
    ASSERT_FALSE(held.expired());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grid.text(0, i), texts[i]) << i;
        EXPECT_EQ(grid.cell(0, i).kind(), qm::CellKind::Text) << i;
    }
    EXPECT_EQ(grid.value(0, 2), QVariant(texts[2]));
    grid.clearRows();
    EXPECT_TRUE(held.expired()) << "the list goes with the rows that showed it";
}

} // namespace
