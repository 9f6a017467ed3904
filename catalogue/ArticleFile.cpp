/*
 * Reads an article CSV file into records of column values, refusing the whole file with a Polish
 * message at the first problem instead of skipping bad lines. read checks the path and loads the
 * bytes, and parse hands them to a Reader whose run cuts them into lines outside double-quoted
 * stretches. It then picks one encoding for the whole file, UTF-8 (byte-order mark, or valid
 * multi-byte text) or Windows-1250, decodes and length-checks each line, validates the header
 * names, and splits each later non-empty line at semicolons. A refusal comes back as a fresh
 * content holding only the reason, with no records.
 */
#include "ArticleFile.h"

#include "core/LabelKey.h"
#include "core/Win1250.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace qm::catalogue {

namespace {

// One line of the file as bytes, before decoding.
struct RawLine {
    // A view into the Reader's byte array, so a RawLine is only valid while those bytes live.
    QByteArrayView bytes;
    int number; // the line of the file it starts on
};

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Trims only spaces and tabs, unlike QString::trimmed, which would also drop line breaks kept
// inside quoted values.
QString trimmedOfBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin).toString();
}

QString quotedPath(const QString& path) {
    return QStringLiteral("„%1”").arg(path);
}

// Whether bytes without a byte-order mark are UTF-8: valid UTF-8 with at least one character of
// more than one byte. What spreadsheets write by default on these workstations; Polish words in
// Windows-1250 practically never form valid multi-byte sequences (a lone "ł", "ą" or "ó" is a
// lead byte without its continuation).
bool plainUtf8(QByteArrayView bytes) {
    // The scan for a high byte comes first, so pure ASCII, which decodes the same either way, goes
    // to the Windows-1250 path.
    bool multiByte = false;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            multiByte = true;
            break;
        }
    if (!multiByte)
        return false;
    // Checks the whole file at once; the decoded text is thrown away and only hasError matters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

class Reader {
public:
    // Keeps references to the bytes and path, so a Reader must not outlive them; parse builds and
    // runs one in a single expression.
    Reader(const QByteArray& bytes, const QString& path) : bytes_(bytes), path_(path) {}

    ArticleFileContent run() {
        ArticleFileContent content;
        std::optional<int> openQuoteLine;
        const std::vector<RawLine> lines = splitLines(openQuoteLine);
        // The list is empty only for a file of no bytes; a file holding just a line break yields
        // one empty header line, refused later as an empty column name.
        if (lines.empty())
            return refuse(QStringLiteral("Plik CSV %1 jest pusty: nie ma w nim nawet wiersza "
                                         "nagłówka.")
                              .arg(quotedPath(path_)));
        // A quoted stretch left open swallows every later line into one record and loses the
        // articles in them without a word: the file is refused instead.
        if (openQuoteLine)
            return refuse(QStringLiteral("Plik CSV %1: cudzysłów otwarty w wierszu %2 nie jest "
                                         "zamknięty do końca pliku.")
                              .arg(quotedPath(path_))
                              .arg(*openQuoteLine));

        QByteArrayView first = lines.front().bytes;
        const bool mark = first.startsWith(QByteArrayView("\xEF\xBB\xBF", 3));
        // The encoding is chosen once for the whole file; the byte-order mark is skipped only when
        // decoding the header line.
        utf8_ = mark || plainUtf8(bytes_);

        std::optional<QString> header = decode(lines.front(), mark ? 3 : 0);
        // decode leaves its refusal in refused_, which is moved out here.
        if (!header)
            return std::move(refused_);
        if (auto refusal = checkLength(*header, lines.front().number))
            return refuse(*refusal);
        if (auto refusal = checkHeader(*header, lines.front().number))
            return refuse(*refusal);

        // There is at least one line here, so the subtraction can't wrap.
        content.records.reserve(lines.size() - 1);
        for (size_t i = 1; i < lines.size(); ++i) {
            const RawLine& raw = lines[i];
            // Only lines with no bytes at all are skipped; a line of blanks goes on and yields a
            // record with an empty first value.
            if (raw.bytes.isEmpty())
                continue;
            std::optional<QString> line = decode(raw, 0);
            if (!line)
                return std::move(refused_);
            if (auto refusal = checkLength(*line, raw.number))
                return refuse(*refusal);
            ArticleRecord record;
            record.line = raw.number;
            if (auto refusal = split(*line, record))
                return refuse(*refusal);
            content.records.push_back(std::move(record));
        }
        return content;
    }

private:
    ArticleFileContent refuse(const QString& reason) {
        ArticleFileContent content;
        content.refusal = reason;
        return content;
    }

    // Cuts the bytes into lines at LF, CR or CR LF outside double-quoted stretches. Line numbers
    // count every line break of the file, those inside quotes too, so that they match what an
    // editor shows.
    std::vector<RawLine> splitLines(std::optional<int>& openQuoteLine) const {
        std::vector<RawLine> lines;
        const char* data = bytes_.constData();
        const qsizetype size = bytes_.size();
        bool quoted = false;
        int quoteLine = 0;
        int number = 1;
        qsizetype start = 0;
        int startNumber = 1;
        for (qsizetype i = 0; i < size; ++i) {
            const char c = data[i];
            // Every double quote flips the state, so a doubled quote inside a stretch flips twice
            // and leaves it open, just as split treats it.
            if (c == '"') {
                quoted = !quoted;
                // Holds the line of the last flip; when the file ends quoted, that flip opened the
                // stretch, so this names the line of the unclosed quote.
                quoteLine = number;
                continue;
            }
            if (c != '\r' && c != '\n')
                continue;
            const qsizetype end = i;
            // CR LF counts as one break: i steps over the LF so number grows once. For "a\r\nb"
            // the lines are "a" at 1 and "b" at 2.
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
            ++number;
            // A break inside quotes advances number but doesn't cut, so the record keeps the break
            // and the next record starts on the line an editor shows.
            if (quoted)
                continue;
            lines.push_back({QByteArrayView(data + start, end - start), startNumber});
            start = i + 1;
            startNumber = number;
        }
        // The last line needs no closing break to be kept.
        if (start < size)
            lines.push_back({QByteArrayView(data + start, size - start), startNumber});
        // Trailing CR and LF are never part of a line.
        for (RawLine& line : lines) {
            qsizetype n = line.bytes.size();
            while (n > 0 && (line.bytes[n - 1] == '\r' || line.bytes[n - 1] == '\n'))
                --n;
            line.bytes = line.bytes.first(n);
        }
        if (quoted)
            openQuoteLine = quoteLine;
        return lines;
    }

    std::optional<QString> decode(const RawLine& raw, qsizetype skip) {
        const QByteArrayView bytes = raw.bytes.sliced(skip);
        if (utf8_) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decoder.decode(bytes);
            if (decoder.hasError()) {
                refused_ = refuse(QStringLiteral("Plik CSV %1 zaczyna się znacznikiem UTF-8, "
                                                 "ale wiersz %2 nie jest poprawnym tekstem "
                                                 "UTF-8.")
                                      .arg(quotedPath(path_))
                                      .arg(raw.number));
                return std::nullopt;
            }
            return text;
        }
        // Windows-1250 gives one UTF-16 unit per byte, so the string is sized up front and filled
        // in place.
        QString text(bytes.size(), Qt::Uninitialized);
        QChar* out = text.data();
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            const char16_t u = b < 0x80 ? char16_t(b) : kWin1250High[b - 0x80];
            // A zero in the table marks a byte with no Windows-1250 character; a real zero byte
            // still decodes to U+0000.
            if (u == 0 && b != 0) {
                refused_ = refuse(QStringLiteral("Wiersz %1 pliku CSV %2 zawiera bajt 0x%3, który "
                                                 "nie jest znakiem w kodowaniu Windows-1250.")
                                      .arg(raw.number)
                                      .arg(quotedPath(path_))
                                      .arg(QString::number(b, 16).toUpper()));
                return std::nullopt;
            }
            out[i] = QChar(u);
        }
        return text;
    }

    // Runs on the decoded text, so the character limit counts UTF-16 units whichever encoding the
    // file used.
    std::optional<QString> checkLength(const QString& line, int number) const {
        // A character takes at most three bytes of UTF-8 for each of its UTF-16 units.
        const bool tooLong = line.size() > ArticleFile::kMaxLineCharacters ||
                             (line.size() * 3 > ArticleFile::kMaxLineUtf8Bytes &&
                              line.toUtf8().size() > ArticleFile::kMaxLineUtf8Bytes);
        if (tooLong)
            return QStringLiteral("Wiersz %1 pliku CSV %2 jest za długi (najwyżej %3 znaków): %4")
                .arg(number)
                .arg(quotedPath(path_))
                .arg(ArticleFile::kMaxLineCharacters)
                .arg(quotedInMessage(line));
        return std::nullopt;
    }

    QString tooManyColumns(int number) const {
        return QStringLiteral("Wiersz %1 pliku CSV %2 ma więcej niż %3 kolumn.")
            .arg(number)
            .arg(quotedPath(path_))
            .arg(ArticleFile::kMaxColumns);
    }

    std::optional<QString> checkHeader(const QString& header, int number) const {
        // The header is cut at every semicolon without regard to quotes, unlike data lines.
        const QList<QStringView> names = QStringView(header).split(QLatin1Char(';'));
        if (names.size() > ArticleFile::kMaxColumns)
            return tooManyColumns(number);
        for (const QStringView raw : names) {
            const QString shown = trimmedOfBlanks(raw);
            // Text after the first colon is ignored when matching, so "KOD: kod towaru" matches
            // KOD; a refusal still quotes the whole trimmed name.
            const qsizetype colon = shown.indexOf(QLatin1Char(':'));
            const QString name =
                colon < 0 ? shown : trimmedOfBlanks(QStringView(shown).left(colon));
            if (name.isEmpty())
                return QStringLiteral("Plik CSV %1: pusta nazwa kolumny w wierszu nagłówka.")
                    .arg(quotedPath(path_));
            bool known = false;
            // Names are compared ignoring case; a name that matches none refuses the file.
            for (const QString& column : articleColumnNames())
                known = known || name.compare(column, Qt::CaseInsensitive) == 0;
            if (!known)
                return QStringLiteral("Plik CSV %1: nagłówek zawiera nieznaną nazwę kolumny %2.")
                    .arg(quotedPath(path_), quotedInMessage(shown));
        }
        return std::nullopt;
    }

    // Splits a record at ";" outside double-quoted stretches; inside a stretch two double quotes
    // in a row stay inside it. Quote characters stay in the values.
    std::optional<QString> split(const QString& line, ArticleRecord& record) const {
        const QChar* data = line.constData();
        const qsizetype size = line.size();
        int position = 0;
        qsizetype start = 0;
        bool quoted = false;
        // take stores only the first kArticleColumns values but counts every field, so extra
        // fields up to kMaxColumns are read and dropped.
        const auto take = [&](qsizetype end) {
            if (position < kArticleColumns)
                record.values[size_t(position)] =
                    trimmedOfBlanks(QStringView(data + start, end - start));
            ++position;
        };
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = data[i];
            // Tracing a;"b;c";d gives a, "b;c" with its quotes kept, and d; in "x""y" the doubled
            // quote is stepped over and the stretch stays open.
            if (c == QLatin1Char('"')) {
                if (!quoted)
                    quoted = true;
                else if (i + 1 < size && data[i + 1] == QLatin1Char('"'))
                    ++i;
                else
                    quoted = false;
                continue;
            }
            if (c == QLatin1Char(';') && !quoted) {
                take(i);
                start = i + 1;
                // Refuses once the count reaches kMaxColumns with another field still to come, so
                // a line of exactly kMaxColumns fields passes, the same bound the header uses.
                if (position >= ArticleFile::kMaxColumns)
                    return tooManyColumns(record.line);
            }
        }
        // The text after the last semicolon is always a field, so "a;" gives a second, empty
        // value.
        take(size);
        return std::nullopt;
    }

    // References to the caller's bytes and path; the views in RawLine point into bytes_.
    const QByteArray& bytes_;
    const QString& path_;
    bool utf8_ = false;
    // Set by decode when it fails and moved out by run.
    ArticleFileContent refused_;
};

} // namespace

// Built once as a function-local static; articleColumnName indexes it by the ArticleColumn value,
// so its order must follow that enumeration.
const std::array<QString, kArticleColumns>& articleColumnNames() {
    static const std::array<QString, kArticleColumns> names = {
        QStringLiteral("ODWO_ID"),      QStringLiteral("KOD"),
        QStringLiteral("NAZWA"),        QStringLiteral("NAZWA_TKA1"),
        QStringLiteral("NAZWA_TKA2"),   QStringLiteral("NAZWA_KORPUSU"),
        QStringLiteral("ILOSC"),        QStringLiteral("ARTYKUL_RODZIC_ID"),
        QStringLiteral("KLASYFIKACJA"), QStringLiteral("QBM"),
        QStringLiteral("CENA")};
    return names;
}

QString articleColumnName(ArticleColumn column) {
    return articleColumnNames()[size_t(column)];
}

ArticleFileContent ArticleFile::parse(const QByteArray& bytes, const QString& path) {
    return Reader(bytes, path).run();
}

ArticleFileContent ArticleFile::read(const QString& path) {
    const QFileInfo info(path);
    // A missing file gives default content with no refusal, unlike a folder or a file that can't
    // be opened or read.
    if (!info.exists())
        return {};
    ArticleFileContent refused;
    if (info.isDir()) {
        refused.refusal =
            QStringLiteral("%1 jest folderem, a nie plikiem CSV.").arg(quotedPath(path));
        return refused;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A permission error gets a fixed Polish reason; any other error uses Qt's own
        // errorString.
        const QString reason = file.error() == QFileDevice::PermissionsError
                                   ? QStringLiteral("brak uprawnień do odczytu")
                                   : file.errorString();
        refused.refusal =
            QStringLiteral("Nie można otworzyć pliku CSV %1: %2.").arg(quotedPath(path), reason);
        return refused;
    }
    const QByteArray bytes = file.readAll();
    // readAll can fail part way, so the error is checked afterwards and a failed read is refused
    // instead of parsing the bytes it got.
    if (file.error() != QFileDevice::NoError) {
        refused.refusal = QStringLiteral("Nie można odczytać pliku CSV %1: %2.")
                              .arg(quotedPath(path), file.errorString());
        return refused;
    }
    return parse(bytes, path);
}

} // namespace qm::catalogue
