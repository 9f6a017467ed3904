/*
 * Answers every dialog without showing anything: texts go to stderr, questions default to No,
 * input boxes return their default, and file and output choices come back empty.
 */
#include "UnattendedDialogs.h"

#include <cstdio>

namespace qm::shell {

namespace {

void tell(const char* what, const QString& text) {
    std::fprintf(stderr, "Vantorix: %s: %s\n", what, text.toLocal8Bit().constData());
    // Flushed at once, so each line is out before the program goes on or exits.
    std::fflush(stderr);
}

} // namespace

bool UnattendedDialogs::requested() {
    // Only the exact value 1 counts.
    return qEnvironmentVariable("QUELMORA_UNATTENDED") == QLatin1String("1");
}

ModalResult UnattendedDialogs::messageDialog(const QString& message, DialogKind,
                                             const QStringList&) {
    tell("pytanie", message);
    const QString yes = qEnvironmentVariable("QUELMORA_UNATTENDED_TAK");
    // Without the isEmpty check, an unset variable would answer Yes to every question, since every
    // text starts with an empty string.
    return !yes.isEmpty() && message.startsWith(yes) ? ModalResult::Yes : ModalResult::No;
}

void UnattendedDialogs::information(const QString& text) {
    tell("informacja", text);
}

void UnattendedDialogs::errorReport(const QString& text) {
    tell("błąd", text);
}

QString UnattendedDialogs::inputBox(const QString&, const QString& prompt,
                                    const QString& defaultText) {
    tell("pytanie", prompt);
    // The caller goes on as if the operator had accepted the default.
    return defaultText;
}

QString UnattendedDialogs::openFile(const QString&, const QString&) {
    return {};
}

QString UnattendedDialogs::saveFile(const QString&, const QString&, const QString&) {
    return {};
}

std::optional<ReportOutput> UnattendedDialogs::chooseReportOutput(const QString&) {
    return std::nullopt;
}

void UnattendedDialogs::progress(const QString&, int, int) {}

bool UnattendedDialogs::waitForServer(const QString& text, const std::function<bool()>& finished) {
    tell("czekanie", text);
    // Only the log line is added here; the waiting itself is the base Waiting's.
    return Waiting::waitForServer(text, finished);
}

void UnattendedDialogs::printPreview(const PrintableDocument&) {}

void UnattendedDialogs::print(const PrintableDocument&, int) {}

} // namespace qm::shell
