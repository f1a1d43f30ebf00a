#pragma once

// Small office packages written in memory for the format tests and benchmarks: a ZIP writer over
// libzip and the few parts each kind needs.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace lumova::formats::fixtures {

using Members = QList<QPair<QString, QByteArray>>;

// A ZIP archive of the members in order, deflated (`stored`: kept as they are).
QByteArray zip(const Members& members, bool stored = false);

// A .docx whose body holds `bodyXml` (WordprocessingML, prefix "w"; "mc" is declared too).
QByteArray docx(const QString& bodyXml);
// A .docx of `paragraphs` paragraphs of sample text.
QByteArray docxWithParagraphs(int paragraphs);

// A .pptx with one slide part per entry: {slide number, DrawingML texts of its shapes}.
QByteArray pptx(const QList<QPair<int, QStringList>>& slides);

struct Sheet {
    QString name;
    QString sheetDataXml;   // the inside of <sheetData>
};
// A .xlsx with these sheets (in this workbook order; the parts are numbered in reverse so that
// part names do not give the order) and these shared strings.
QByteArray xlsx(const QList<Sheet>& sheets, const QStringList& sharedStrings);
// A .xlsx of one sheet with `rows` rows of five cells (shared strings, numbers, a boolean).
QByteArray xlsxWithRows(int rows);

// A PDF of `pages` pages, each with a few lines of text ("" for a page left blank).
QByteArray pdf(const QStringList& pageTexts);
QByteArray pdfWithPages(int pages);

// A minimal Excel 97-2003 workbook (BIFF8 in a compound file): per sheet its name and rows of cells;
// a cell is a number when it parses as one, else text.
QByteArray xls(const QList<QPair<QString, QList<QStringList>>>& sheets);

}  // namespace lumova::formats::fixtures
