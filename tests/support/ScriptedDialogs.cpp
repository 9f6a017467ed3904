/*
 * Answers the program's dialogs from a queued script during tests. Each expect call builds a Step
 * and pushes it onto the back of script_. Each dialog override turns its arguments into the same
 * text form as the matching expect call and passes it to take(). take() records the dialog in
 * shown_, tells the observer, and checks it against the front step; the override then builds its
 * answer from the step it gets back, or a refusal when none comes back. verify() reports any steps
 * left over. waitForServer() sits outside the script: it polls until the program's work finishes
 * or a time limit runs out.
 */
#include "ScriptedDialogs.h"

#include <QThread>

#include <gtest/gtest.h>

namespace qm::test {

namespace {

// Used only in failure messages; the "?" after the switch covers a value outside the listed
// enumerators.
const char* kindName(ScriptedDialogs::Kind k) {
    using K = ScriptedDialogs::Kind;
    switch (k) {
    case K::Question:
        return "question";
    case K::Information:
        return "information box";
    case K::Error:
        return "error report";
    case K::Input:
        return "input box";
    case K::OpenFile:
        return "file-open dialog";
    case K::SaveFile:
        return "file-save dialog";
    case K::Output:
        return "report output dialog";
    case K::Preview:
        return "print preview";
    case K::Print:
        return "printing";
    case K::OpenDocument:
        return "document viewer";
    }
    return "?";
}

// How each dialog is written down, for the script and for shown(): the parts joined by "|".
QString openFileText(const QString& initialDir, const QString& filter) {
    // The expect side and the dialog side both build their text with this function, so they
    // compare equal; for example, folder /data and filter *.csv give "/data|*.csv".
    return initialDir + QLatin1Char('|') + filter;
}
QString saveFileText(const QString& initialDir, const QString& filter,
                     const QString& suggestedName) {
    // Three parts, so a wrong suggested name alone makes the texts differ; for example,
    // "/data|*.pdf|list.pdf".
    return initialDir + QLatin1Char('|') + filter + QLatin1Char('|') + suggestedName;
}
QString printText(const QString& title, int copies) {
    // For example, title "Payroll" with 2 copies gives "Payroll x2", so a wrong number of copies
    // fails the match just as a wrong title does.
    return title + QStringLiteral(" x%1").arg(copies);
}

} // namespace

// Steps are matched in the order pushed; returning *this lets a test chain its expectations in
// that order.
ScriptedDialogs& ScriptedDialogs::push(Step step) {
    script_.push_back(std::move(step));
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectQuestion(const QString& text, bool yes,
                                                 const QStringList& captions) {
    // The braces fill Step in declaration order: kind, text, captions, yes, answer, prompt,
    // output, inspect, result. result stays empty here, so messageDialog falls back on yes.
    return push({Kind::Question, text, captions, yes, {}, {}, {}, {}, {}});
}
ScriptedDialogs& ScriptedDialogs::expectQuestion(const QString& text, qm::ModalResult answer,
                                                 const QStringList& captions) {
    // yes mirrors the answer, and result carries the exact ModalResult, which messageDialog
    // prefers; this is how None, a box closed without a button, reaches the program.
    Step step{Kind::Question, text, captions, answer == qm::ModalResult::Yes, {}, {}, {}, {},
              answer};
    return push(std::move(step));
}
ScriptedDialogs& ScriptedDialogs::expectInformation(const QString& text) {
    return push({Kind::Information, text, {}, false, {}, {}, {}, {}, {}});
}
ScriptedDialogs& ScriptedDialogs::expectError(const QString& containing) {
    return push({Kind::Error, containing, {}, false, {}, {}, {}, {}, {}});
}
ScriptedDialogs& ScriptedDialogs::expectInput(const QString& caption, const QString& prompt,
                                              const QString& answer) {
    // The caption is the text take() matches; the prompt is kept apart and compared by inputBox
    // only after the step matched.
    return push({Kind::Input, caption, {}, false, answer, prompt, {}, {}, {}});
}
ScriptedDialogs& ScriptedDialogs::expectOpenFile(const QString& initialDir, const QString& filter,
                                                 const QString& answer) {
    return push(
        {Kind::OpenFile, openFileText(initialDir, filter), {}, false, answer, {}, {}, {}, {}});
}
ScriptedDialogs& ScriptedDialogs::expectSaveFile(const QString& initialDir, const QString& filter,
                                                 const QString& suggestedName,
                                                 const QString& answer) {
    return push({Kind::SaveFile,
                 saveFileText(initialDir, filter, suggestedName),
                 {},
                 false,
                 answer,
                 {},
                 {},
                 {},
                 {}});
}
ScriptedDialogs& ScriptedDialogs::expectOutput(const QString& title,
                                               std::optional<qm::ReportOutput> answer) {
    return push({Kind::Output, title, {}, false, {}, {}, answer, {}, {}});
}
ScriptedDialogs& ScriptedDialogs::expectPreview(const QString& documentTitle, Inspect inspect) {
    // inspect is stored and run later on the document the program actually previews.
    return push({Kind::Preview, documentTitle, {}, false, {}, {}, {}, std::move(inspect), {}});
}
ScriptedDialogs& ScriptedDialogs::expectPrint(const QString& documentTitle, int copies,
                                              Inspect inspect) {
    return push({Kind::Print,
                 printText(documentTitle, copies),
                 {},
                 false,
                 {},
                 {},
                 {},
                 std::move(inspect),
                 {}});
}

// The viewer's success is kept in the yes field, which openDocument returns.
ScriptedDialogs& ScriptedDialogs::expectOpenDocument(const QString& path, bool opens) {
    return push({Kind::OpenDocument, path, {}, opens, {}, {}, {}, {}, {}});
}

// Each leftover step is reported once; clearing the script keeps a second call from reporting them
// again.
void ScriptedDialogs::verify() {
    for (const Step& s : script_)
        ADD_FAILURE() << "expected " << kindName(s.kind) << " was not shown: \""
                      << s.text.toStdString() << "\"";
    script_.clear();
}

std::optional<ScriptedDialogs::Step> ScriptedDialogs::take(Kind kind, const QString& text,
                                                           const QStringList& captions) {
    // Recorded and reported to the observer before any matching, so unexpected and mismatched
    // dialogs also show up in shown().
    shown_.push_back({kind, text, captions});
    if (observer_)
        observer_(shown_.back());
    // Every caller turns an empty result into its refusal: No, an empty path, a cancelled output
    // dialog, or the default text.
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected " << kindName(kind) << ": \"" << text.toStdString() << "\"";
        return std::nullopt;
    }
    Step step = script_.front();
    // The error report is matched by a part of its text (the server's own words follow the
    // program's); every other dialog by its whole text.
    const bool textMatches = kind == Kind::Error ? text.contains(step.text) : text == step.text;
    // Captions are compared only for questions; the other dialogs call take() with the default
    // empty list.
    if (step.kind != kind || !textMatches ||
        (kind == Kind::Question && captions != step.captions)) {
        ADD_FAILURE() << "expected " << kindName(step.kind) << " \"" << step.text.toStdString()
                      << "\" [" << step.captions.join(',').toStdString() << "], but got "
                      << kindName(kind) << " \"" << text.toStdString() << "\" ["
                      << captions.join(',').toStdString() << "]";
        // A mismatched step is still consumed, so the next dialog is compared with the step after
        // it rather than failing on the same one again.
        script_.pop_front();
        return std::nullopt;
    }
    script_.pop_front();
    return step;
}

qm::ModalResult ScriptedDialogs::messageDialog(const QString& message, qm::DialogKind kind,
                                               const QStringList& captions) {
    // Only confirmations are scripted; another kind fails the test but is still matched as a
    // question.
    EXPECT_EQ(kind, qm::DialogKind::Confirmation) << message.toStdString();
    const auto step = take(Kind::Question, message, captions);
    // An explicit result wins; otherwise a matched step answers Yes or No from yes, and no match
    // answers No.
    if (step && step->result)
        return *step->result;
    return step && step->yes ? qm::ModalResult::Yes : qm::ModalResult::No;
}

void ScriptedDialogs::information(const QString& text) {
    take(Kind::Information, text);
}

void ScriptedDialogs::errorReport(const QString& text) {
    take(Kind::Error, text);
}

QString ScriptedDialogs::inputBox(const QString& caption, const QString& prompt,
                                  const QString& defaultText) {
    const auto step = take(Kind::Input, caption);
    // An input box that did not match returns the program's own default, as if it had been
    // accepted unchanged.
    if (!step)
        return defaultText;
    EXPECT_EQ(prompt.toStdString(), step->prompt.toStdString());
    return step->answer;
}

QString ScriptedDialogs::openFile(const QString& initialDir, const QString& filter) {
    const auto step = take(Kind::OpenFile, openFileText(initialDir, filter));
    return step ? step->answer : QString();
}

QString ScriptedDialogs::saveFile(const QString& initialDir, const QString& filter,
                                  const QString& suggestedName) {
    const auto step = take(Kind::SaveFile, saveFileText(initialDir, filter, suggestedName));
    return step ? step->answer : QString();
}

std::optional<qm::ReportOutput> ScriptedDialogs::chooseReportOutput(const QString& title) {
    const auto step = take(Kind::Output, title);
    return step ? step->output : std::nullopt;
}

// Polls every 20 ms until finished() is true; true means the work ended, and false means the box
// was closed first. The time it came up is 0 when no clock was set.
bool ScriptedDialogs::waitForServer(const QString& text, const std::function<bool()>& finished) {
    QElapsedTimer shown;
    shown.start();
    waits_.push_back({text, waitClock_ ? waitClock_->elapsed() : 0, false});
    // Decided once per box: the box's index, size minus one, must be at least fromBox. For
    // example, with fromBox 1, the first box (size 1) is waited out, and the second (size 2) is
    // stopped after stopWaitingAfterMs_.
    const bool stops = stopWaitingAfterMs_ >= 0 && int(waits_.size()) > stopWaitingFromBox_;
    while (!finished()) {
        if (stops && shown.elapsed() >= stopWaitingAfterMs_) {
            waits_.back().stopped = true;
            return false;
        }
        // This limit applies even when stops is false, so a wait that never ends fails the test
        // instead of hanging it.
        if (shown.elapsed() >= longestWaitMs_) {
            ADD_FAILURE() << "the waiting box was still up after " << longestWaitMs_ << " ms: \""
                          << text.toStdString() << "\"";
            waits_.back().stopped = true;
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void ScriptedDialogs::printPreview(const qm::PrintableDocument& document) {
    const auto step = take(Kind::Preview, document.title());
    // inspect runs only for a matched step that carries one.
    if (step && step->inspect)
        step->inspect(document);
}

void ScriptedDialogs::print(const qm::PrintableDocument& document, int copies) {
    const auto step = take(Kind::Print, printText(document.title(), copies));
    if (step && step->inspect)
        step->inspect(document);
}

bool ScriptedDialogs::openDocument(const QString& path) {
    const auto step = take(Kind::OpenDocument, path);
    return step && step->yes;
}

} // namespace qm::test
