#pragma once

namespace qm {

// The program has been asked to end (a termination signal): the running handler stops before its
// next database write, and what it has not told the operator stays where the next start finds
// it. Setting it is safe in a signal handler.
void requestStop() noexcept;
bool stopRequested() noexcept;
// For tests, which ask for a stop and go on.
void clearStopRequest() noexcept;

} // namespace qm
