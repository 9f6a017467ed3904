// libFuzzer target for the CSV writer: a grid made from the input is written as a CSV file, read
// back by a reader of its own and compared with the grid. Built and run by scripts/fuzz.

#include "core/GridTable.h"
#include "printing/CsvOutput.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

using qm::GridColumn;
using qm::GridTable;

namespace {

using Records = std::vector<QStringList>;

// A CSV file as the program writes it, read strictly: the byte-order mark, every value in double
// quotes with its quotes doubled, ";" between values, CR LF between lines. Nothing for a file
// that breaks any of it.
std::optional<Records> readCsv(const QByteArray& file) {
    if (!file.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    Records records(1);
    qsizetype i = 3;
    const qsizetype n = file.size();
    while (true) {
        if (i >= n || file[i] != '"')
            return std::nullopt;
        QByteArray value;
        for (++i;; ++i) {
            if (i >= n)
                return std::nullopt;
            if (file[i] == '"') {
                if (i + 1 < n && file[i + 1] == '"') {
                    value += '"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            value += file[i];
        }
        records.back() << QString::fromUtf8(value);
        if (i == n)
            return records;
        if (file[i] == ';') {
            ++i;
        } else if (file.mid(i, 2) == "\r\n") {
            i += 2;
            records.emplace_back();
        } else {
            return std::nullopt;
        }
    }
}

// The input cut into values at each 0xFF byte; a value beginning with 0x01 is a number of the
// eight bytes after it.
struct Input {
    explicit Input(const std::uint8_t* data, std::size_t size) {
        QByteArray part;
        for (std::size_t i = 0; i <= size; ++i) {
            if (i == size || data[i] == 0xFF) {
                parts.push_back(part);
                part.clear();
            } else {
                part += char(data[i]);
            }
        }
    }
    std::vector<QByteArray> parts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    if (size == 0)
        return 0;
    const int columns = 1 + data[0] % 8;
    const bool reversed = data[0] & 0x80;
    const Input input(data + 1, size - 1);

    std::vector<GridColumn> captions;
    std::size_t next = 0;
    for (int c = 0; c < columns; ++c)
        captions.push_back(
            {next < input.parts.size() ? QString::fromUtf8(input.parts[next++]) : QString()});
    GridTable grid(captions);
    while (next < input.parts.size()) {
        const int row = grid.appendRow();
        for (int c = 0; c < columns && next < input.parts.size(); ++c) {
            const QByteArray& part = input.parts[next++];
            if (part.size() == 9 && part[0] == '\x01') {
                double number;
                std::memcpy(&number, part.constData() + 1, sizeof number);
                grid.setNumber(row, c, number);
            } else {
                grid.setText(row, c, QString::fromUtf8(part));
            }
        }
    }
    std::vector<int> order;
    for (int r = 0; r < grid.rows(); ++r)
        order.push_back(reversed ? grid.rows() - 1 - r : r);

    const QString path = dir.filePath(QStringLiteral("fuzz.csv"));
    qm::printing::writeCsv(path, grid, order);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const auto records = readCsv(file.readAll());
    if (!records || records->size() != order.size() + 1)
        std::abort();
    QStringList expected;
    for (const GridColumn& c : grid.columns())
        expected << c.caption;
    if ((*records)[0] != expected)
        std::abort();
    for (std::size_t i = 0; i < order.size(); ++i) {
        expected.clear();
        for (int c = 0; c < columns; ++c)
            expected << grid.text(order[i], c);
        if ((*records)[i + 1] != expected)
            std::abort();
    }
    return 0;
}
