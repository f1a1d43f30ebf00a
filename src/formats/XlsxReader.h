#pragma once

// A streaming reader of XLSX/XLSM workbooks: the sheet list in workbook order (names, parts,
// visibility) from xl/workbook.xml and its relationships, the shared strings, and each sheet's
// rows read one at a time from the sheet part, never held whole.
//
// Cell values are given as the file writes them: numbers as their text, booleans as TRUE/FALSE,
// strings (shared, inline or formula results) as text, errors as their code (#DIV/0!).
//
//     ZipPackage package(bytes);
//     XlsxReader book(package, cancel);
//     if (!book.open()) return book.error();
//     for (int i = 0; i < book.sheets().size(); ++i)
//         book.readRows(i, [&](const XlsxRow& row) { ...; return true; });

#include "formats/ZipPackage.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <atomic>
#include <functional>

namespace lumova::formats {

inline constexpr int kMaxWorkbookSheets = 1024;
inline constexpr int kMaxSheetColumns = 16384;               // A … XFD
inline constexpr qint64 kMaxSharedStrings = 4 * 1024 * 1024;
inline constexpr qint64 kMaxSharedStringChars = 32 * 1024 * 1024;

struct XlsxSheetInfo {
    QString name;
    QString part;        // package path of the sheet part ("" when the relationship is missing)
    QString state;       // "", "hidden" or "veryHidden"
    bool worksheet = true;   // false: a chart sheet or a dialog sheet (no cells)
};

struct XlsxCell {
    enum class Type { Number, String, Boolean, Error };
    int column = 0;      // 0-based
    Type type = Type::Number;
    QString value;
    QString formula;     // "" when the cell has none
    int style = 0;       // index into the workbook's cell formats
};

struct XlsxRow {
    qint64 index = 0;    // 0-based row number
    QList<XlsxCell> cells;   // in file order (normally by column)
};

class XlsxReader {
public:
    explicit XlsxReader(const ZipPackage& package, const std::atomic_bool* cancel = nullptr);

    // Reads the workbook's sheet list and shared strings. False: error() says why.
    bool open();
    QString error() const { return m_error; }

    const QList<XlsxSheetInfo>& sheets() const { return m_sheets; }
    // True when the workbook lists more sheets than kMaxWorkbookSheets (the rest are left out).
    bool sheetsTruncated() const { return m_sheetsTruncated; }
    qint64 sharedStringCount() const { return m_stringEnds.size(); }
    QStringView sharedString(qint64 index) const;

    // Streams the rows of sheet `sheet` in file order to `row`, which answers false to stop early.
    // A sheet without a part (chart sheets) has no rows. False: error() says why.
    bool readRows(int sheet, const std::function<bool(const XlsxRow&)>& row);

    // The 0-based column of a cell reference ("B12" → 1), or -1 when it has no valid column.
    static int columnOfReference(QStringView reference);

private:
    bool readWorkbook(const QString& workbookPart);
    bool readSharedStrings(const QString& part);

    const ZipPackage& m_package;
    const std::atomic_bool* m_cancel;
    QString m_error;
    QList<XlsxSheetInfo> m_sheets;
    bool m_sheetsTruncated = false;
    // Shared strings, packed: string i is m_strings[m_stringEnds[i-1] .. m_stringEnds[i]).
    QString m_strings;
    QList<qsizetype> m_stringEnds;
};

}  // namespace lumova::formats
