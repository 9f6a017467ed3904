#include "ReportFonts.h"

#include <algorithm>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>

namespace qm::printing {

namespace {

constexpr double kMeasuringDpi = 1200.0;

// A tiny image that claims 1200 dpi: font metrics taken against it are at print resolution.
const QImage& measuringDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = int(kMeasuringDpi / 0.0254 + 0.5);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// Wine's Tahoma is not among the system's fonts; it is added to the application's fonts once.
void loadTahoma() {
    static const bool loaded = [] {
        if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
            return true;
        bool any = false;
        for (const char* file :
             {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
            any = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 || any;
        return any;
    }();
    (void)loaded;
}

} // namespace

QString installedFamily(const QString& family) {
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    if (family.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0) {
        loadTahoma();
        return QStringLiteral("Tahoma");
    }
    return family;
}

QFont reportFont(const QString& family, double points, bool bold) {
    QFont font(installedFamily(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double textWidthInches(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font, &measuringDevice());
    return metrics.horizontalAdvance(text) / kMeasuringDpi;
}

double lineSpacingInches(const QFont& font) {
    const QFontMetricsF metrics(font, &measuringDevice());
    return metrics.lineSpacing() / kMeasuringDpi;
}

double ascentInches(const QFont& font) {
    const QFontMetricsF metrics(font, &measuringDevice());
    return metrics.ascent() / kMeasuringDpi;
}

namespace {

bool fitsWidth(const QFont& font, const QString& text, double width) {
    return textWidthInches(font, text) <= width + 1e-9;
}

// The pieces of a run with no blank, each ending after a "_", "/" or "-" (the last one at the
// run's end).
QStringList runPieces(const QString& run) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const QChar c = run.at(i);
        if (c == QLatin1Char('_') || c == QLatin1Char('/') || c == QLatin1Char('-')) {
            pieces << run.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < run.size())
        pieces << run.mid(start);
    return pieces;
}

// Lines of a text that has no line break of its own: broken at blanks; a run of no blank that is
// wider than a whole line after a "_", "/" or "-"; a piece between those that is still wider,
// between its characters. The blanks at a break belong to neither line.
QStringList wrapParagraph(const QFont& font, const QString& paragraph, double width) {
    QStringList lines;
    QString line;
    // Appends the piece to the line after the blanks, or starts a new line with it.
    auto place = [&](const QString& piece, const QString& blanks) {
        if (line.isEmpty()) {
            // Blanks that begin the text stay, when they fit.
            const QString lead = lines.isEmpty() ? blanks + piece : piece;
            line = fitsWidth(font, lead, width) ? lead : piece;
            return;
        }
        const QString joined = line + blanks + piece;
        if (fitsWidth(font, joined, width)) {
            line = joined;
            return;
        }
        lines << line;
        line = piece;
    };
    // A piece wider than a whole line: as much of it as fits goes on each line.
    auto placeCut = [&](const QString& piece, QString blanks) {
        QString rest = piece;
        while (!rest.isEmpty()) {
            const QString prefix = line.isEmpty() ? QString() : line + blanks;
            qsizetype take = 0;
            for (qsizetype n = 1; n <= rest.size(); ++n) {
                if (n < rest.size() && rest.at(n).isLowSurrogate())
                    continue; // never between the halves of one character
                if (!fitsWidth(font, prefix + rest.left(n), width))
                    break;
                take = n;
            }
            if (take == 0 && !line.isEmpty()) {
                lines << line;
                line.clear();
                blanks.clear();
                continue;
            }
            if (take == 0) // not even one character fits: it has a line of its own
                take = rest.size() > 1 && rest.at(1).isLowSurrogate() ? 2 : 1;
            line = prefix + rest.left(take);
            rest = rest.mid(take);
            blanks.clear();
            if (!rest.isEmpty()) {
                lines << line;
                line.clear();
            }
        }
    };
    QString blanks;
    bool first = true;
    for (const QString& run : paragraph.split(QLatin1Char(' '))) {
        if (!first)
            blanks += QLatin1Char(' ');
        first = false;
        if (run.isEmpty())
            continue;
        if (fitsWidth(font, run, width)) {
            place(run, blanks);
        } else {
            for (const QString& piece : runPieces(run)) {
                if (fitsWidth(font, piece, width))
                    place(piece, blanks);
                else
                    placeCut(piece, blanks);
                blanks.clear();
            }
        }
        blanks.clear();
    }
    lines << line;
    return lines;
}

} // namespace

QStringList wrapToWidth(const QFont& font, const QString& text, double width) {
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n|\\x{2028}"));
    const bool breaks = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                        text.contains(QChar(0x2028));
    if (!breaks && fitsWidth(font, text, width))
        return {text};
    QStringList lines;
    for (const QString& paragraph : text.split(lineBreak))
        lines << wrapParagraph(font, paragraph, std::max(width, 0.0));
    return lines;
}

} // namespace qm::printing
