/*
 * Writes workbook sheets as CSV-like text into a TextSink. Each sheet opens with a heading line,
 * and each non-empty row becomes one comma-separated line. extractXlsxText drives it from
 * XlsxReader, calling beginSheet for each sheet before that sheet's addRow calls.
 */
#include "formats/SheetText.h"

#include "formats/Extractors.h"
#include "formats/XlsxReader.h"

namespace lumova::formats {

void SheetTextWriter::beginSheet(const QString& name) {
    if (!m_firstSheet) m_out.append(u"\n\n");
    m_firstSheet = false;
    m_firstRow = true;
    m_out.append(QStringLiteral("## 工作表：%1\n").arg(name));
}

QString SheetTextWriter::csvField(const QString& text) {
    bool quote = false;
    for (const QChar c : text) {
        // A field is quoted only when it holds a comma, quote, or line break, and inner quotes are
        // doubled: a"b,c becomes "a""b,c".
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
            quote = true;
            break;
        }
    }
    if (!quote) return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void SheetTextWriter::addRow(const QStringList& cells) {
    qsizetype used = cells.size();
    while (used > 0 && cells[used - 1].isEmpty()) --used;
    if (used == 0) return;
    if (!m_firstRow) m_out.append(u'\n');
    m_firstRow = false;
    // A full sink stops the row partway through, leaving a short last line.
    for (qsizetype i = 0; i < used && !m_out.full(); ++i) {
        if (i > 0) m_out.append(u',');
        m_out.append(csvField(cells[i]));
    }
}

DocumentTextResult extractXlsxText(const QByteArray& bytes, const std::atomic_bool* cancel) {
    DocumentTextResult result;
    result.supported = true;
    ZipPackage package(bytes);
    XlsxReader book(package, cancel);
    if (!book.open()) {
        result.error = book.error();
        return result;
    }
    TextSink out;
    SheetTextWriter writer(out);
    QStringList cells;
    for (int i = 0; i < book.sheets().size() && !out.full(); ++i) {
        writer.beginSheet(book.sheets()[i].name);
        const bool ok = book.readRows(i, [&](const XlsxRow& row) {
            cells.clear();
            for (const XlsxCell& cell : row.cells) {
                while (cells.size() <= cell.column) cells.append(QString());
                cells[cell.column] = cell.value;
            }
            writer.addRow(cells);
            // Returning false stops this sheet's rows once the sink is full; the outer loop then
            // ends too.
            return !out.full();
        });
        if (!ok) {
            result.error = book.error();
            return result;
        }
    }
    result.truncated = out.full() || book.sheetsTruncated();
    result.text = out.take();
    return result;
}

}  // namespace lumova::formats
