#pragma once

#include "core/Dialogs.h"

#include <QElapsedTimer>
#include <QString>

namespace qm {

// The progress window of a piece of work that may be long: nothing is shown while the work is
// quicker than the delay (counted from `since` when given, else from the guard's making); once
// shown, the window follows the steps, at most every tenth of a second, and is closed when the
// guard goes, however the work ends.
class DelayedProgress {
public:
    static constexpr int kDefaultDelayMs = 500;

    DelayedProgress(Waiting& waiting, QString text, int delayMs = kDefaultDelayMs,
                    const QElapsedTimer* since = nullptr);
    ~DelayedProgress();
    DelayedProgress(const DelayedProgress&) = delete;
    DelayedProgress& operator=(const DelayedProgress&) = delete;

    // done of total is finished; shows or updates the window once the delay has passed.
    void step(int done, int total);
    bool shown() const { return shown_; }

private:
    static constexpr qint64 kStepMs = 100;
    qint64 elapsed() const { return since_ ? since_->elapsed() : timer_.elapsed(); }

    Waiting& waiting_;
    QString text_;
    int delayMs_;
    QElapsedTimer timer_;
    const QElapsedTimer* since_;
    bool shown_ = false;
    qint64 lastShownMs_ = 0;
    int total_ = 1;
};

// The modal progress of a long piece of work, shown while the object lives: made with the work's
// text and its total, moved on with step(), closed when it goes, on every path out of the work.
class ProgressScope {
public:
    ProgressScope(Waiting& waiting, QString text, int total = 1);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    void step(int done);

private:
    Waiting& waiting_;
    QString text_;
    int total_;
};

} // namespace qm
