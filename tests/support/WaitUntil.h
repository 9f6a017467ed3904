#pragma once

#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace qm::test {

// Polls until the condition holds or the time runs out, pausing so long between two looks (0:
// yielding only); false when it ran out.
inline bool waitUntil(int ms, const std::function<bool()>& condition, int pauseMs = 20) {
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > ms)
            return false;
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
        else
            QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace qm::test
