/*
 * The operator seam's default behaviour and shared helpers. Every question goes through
 * Questions::messageDialog; askYesNo turns its answer into a flag, and runGuarded turns an
 * escaping error into the general error report.
 */
#include "Dialogs.h"

#include <QThread>

namespace qm {

QString applicationTitle() {
    return QStringLiteral("Quelmora");
}

ModalResult MyMessageDialog(Questions& questions, const QString& message, DialogKind kind,
                            const QStringList& captions) {
    return questions.messageDialog(message, kind, captions);
}

bool askYesNo(Questions& questions, const QString& message) {
    return MyMessageDialog(questions, message, DialogKind::Confirmation,
                           {QStringLiteral("TAK"), QStringLiteral("NIE")}) == ModalResult::Yes;
}

// This default shows no box and ignores the text. It polls finished() every 20 ms and returns only
// once finished() turns true, so it always reports true.
bool Waiting::waitForServer(const QString& text, const std::function<bool()>& finished) {
    (void)text;
    while (!finished())
        QThread::msleep(20);
    return true;
}

bool runGuarded(Questions& questions, const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const Error& e) {
        const QString advice = e.advice();
        // When the error has advice, the advice goes on a line above the error's own text.
        questions.errorReport(advice.isEmpty() ? e.text() : advice + QLatin1Char('\n') + e.text());
    } catch (const std::exception& e) {
        questions.errorReport(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace qm
