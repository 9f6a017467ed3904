#pragma once

#include "core/Error.h"
#include "core/PrintableDocument.h"

#include <QString>
#include <QStringList>
#include <concepts>
#include <functional>
#include <optional>
#include <tuple>

namespace qm {

// The seam through which the program talks to the operator, in parts by what a caller needs:
// questions and messages, files, printing, waiting. The window installs the Qt implementation of
// every part (Dialogs); tests install a script that checks each text shown and gives the answer,
// and a fake implements only the parts its caller takes.

// The kinds of message dialog the program builds; every question uses Confirmation.
enum class DialogKind { Warning, Error, Information, Confirmation };

// The button that closed a dialog. Anything but Yes is a refusal.
enum class ModalResult { None, Yes, No };

// Questions, notices, the error report and the input box.
class Questions {
public:
    virtual ~Questions() = default;

    // A modal message dialog with the buttons Yes and No, in that order; captions name them
    // (the k-th caption on the k-th button). Yes is the default button, No the cancel button.
    virtual ModalResult messageDialog(const QString& message, DialogKind kind,
                                      const QStringList& captions) = 0;
    // The information box: the text and one "OK".
    virtual void information(const QString& text) = 0;
    // The general error report: a stop sign, the error's own text and one "OK".
    virtual void errorReport(const QString& text) = 0;
    // The input box; returns the typed text, or the default text when cancelled.
    virtual QString inputBox(const QString& caption, const QString& prompt,
                             const QString& defaultText) = 0;
};

// Choosing files, and opening a written one.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;

    // File dialogs; an empty text when cancelled.
    virtual QString openFile(const QString& initialDir, const QString& filter) = 0;
    virtual QString saveFile(const QString& initialDir, const QString& filter,
                             const QString& suggestedName) = 0;
    // Opens a written file in the desktop's default viewer for its kind; false when no viewer
    // could be started (the file stays as it is).
    virtual bool openDocument(const QString& path) {
        (void)path;
        return false;
    }
};

// The output dialog of a report, the print preview and the printer.
class PrintDialogs {
public:
    virtual ~PrintDialogs() = default;

    // The output dialog of a report: preview (the default), printer or file, and copies.
    virtual std::optional<ReportOutput> chooseReportOutput(const QString& title) = 0;
    // A modal print preview that can print and save; returns when it is closed.
    virtual void printPreview(const PrintableDocument& document) = 0;
    // Sends the document to the printer.
    virtual void print(const PrintableDocument& document, int copies) = 0;
};

// The operator waiting: for a long piece of work, or for the database server.
class Waiting {
public:
    virtual ~Waiting() = default;

    // Progress of a long piece of work; done == total ends it.
    virtual void progress(const QString& text, int done, int total) = 0;
    // The workstation waits for the database server: a modal box with the text and one button
    // to stop waiting, up until finished() turns true (it is asked every few tens of
    // milliseconds); the window stays painted meanwhile and nothing else of the program runs.
    // Returns false when the operator stopped waiting. Without a box of its own, a seam just
    // waits.
    virtual bool waitForServer(const QString& text, const std::function<bool()>& finished);
};

// Every part of the seam, as the window's dialogs implement it.
class Dialogs : public Questions, public FileDialogs, public PrintDialogs, public Waiting {};

// An object that implements every one of the parts.
template <class All, class... Parts>
concept ImplementsParts = (std::derived_from<All, Parts> && ...);

// One of the parts.
template <class Part, class... Parts>
concept OneOfParts = (std::same_as<Part, Parts> || ...);

// The parts of the seam one caller uses, all taken from one object that implements them (the
// window's dialogs, or a fake implementing just these parts). It stands for each of its parts.
template <class... Parts> class DialogParts {
public:
    template <ImplementsParts<Parts...> All>
    DialogParts(All& all) : parts_(static_cast<Parts&>(all)...) {}

    template <OneOfParts<Parts...> Part> Part& get() const { return std::get<Part&>(parts_); }

    template <OneOfParts<Parts...> Part> operator Part&() const { return get<Part>(); }

private:
    std::tuple<Parts&...> parts_;
};

// The general error report around one event handler: an error escaping it stops the handler,
// its own text is shown in the error box, and the program runs on. Returns false after an error.
bool runGuarded(Questions& questions, const std::function<void()>& handler);

// The application title shown on information and error boxes.
QString applicationTitle();

// The program's only way of asking a question.
ModalResult MyMessageDialog(Questions& questions, const QString& message, DialogKind kind,
                            const QStringList& captions);

// Asks with the captions "TAK" and "NIE"; true only for "TAK".
bool askYesNo(Questions& questions, const QString& message);

} // namespace qm
