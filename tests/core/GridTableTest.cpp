// The grid's memory: a long list that is cleared gives its memory back, so a counter that once
// listed a whole fair day does not keep that list's size for the rest of the day.
#include "core/GridTable.h"

#include <gtest/gtest.h>
#include <malloc.h>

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

} // namespace
