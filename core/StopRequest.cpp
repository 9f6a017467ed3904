/*
 * Keeps the stop request in one lock-free atomic flag, which a signal handler may set and other
 * code reads or clears.
 */
#include "StopRequest.h"

#include <atomic>

namespace qm {

namespace {

std::atomic<bool> stopping{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

} // namespace

void requestStop() noexcept {
    stopping.store(true);
}

bool stopRequested() noexcept {
    return stopping.load();
}

void clearStopRequest() noexcept {
    stopping.store(false);
}

} // namespace qm
