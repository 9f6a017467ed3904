/*
 * Two guards drive a Waiting's progress display. ProgressScope reports 0 of total when made, each
 * step below the total, and the full total when it goes. DelayedProgress shows nothing until its
 * delay has passed, thins out later updates, and reports the full total when it goes only if it
 * was ever shown.
 */
#include "Progress.h"

namespace qm {

ProgressScope::ProgressScope(Waiting& waiting, QString text, int total)
    : waiting_(waiting), text_(std::move(text)), total_(total < 1 ? 1 : total) {
    waiting_.progress(text_, 0, total_);
}

ProgressScope::~ProgressScope() {
    waiting_.progress(text_, total_, total_);
}

void ProgressScope::step(int done) {
    if (done < total_)
        waiting_.progress(text_, done, total_);
}

DelayedProgress::DelayedProgress(Waiting& waiting, QString text, int delayMs,
                                 const QElapsedTimer* since)
    : waiting_(waiting), text_(std::move(text)), delayMs_(delayMs), since_(since) {
    timer_.start();
}

DelayedProgress::~DelayedProgress() {
    if (!shown_)
        return;
    try {
        waiting_.progress(text_, total_, total_);
    } catch (...) {
        // Closing the window must not replace the error that ended the work.
    }
}

void DelayedProgress::step(int done, int total) {
    if (total <= 0 || done >= total)
        return; // the guard closes the window when the work is over
    total_ = total;
    const qint64 now = elapsed();
    if (!shown_) {
        if (now < delayMs_)
            return;
        shown_ = true;
    } else if (now - lastShownMs_ < kStepMs) {
        return;
    }
    lastShownMs_ = now;
    waiting_.progress(text_, done, total);
}

} // namespace qm
