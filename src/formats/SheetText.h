#pragma once

// Workbooks as text: per sheet "## 工作表：{name}", a line break and the sheet as CSV (RFC 4180
// quoting), without blank rows and without the empty cells at the end of a row; sheets are
// separated by a blank line.

#include "formats/TextSink.h"

#include <QString>
#include <QStringList>

namespace lumova::formats {

class SheetTextWriter {
public:
    explicit SheetTextWriter(TextSink& out) : m_out(out) {}
    void beginSheet(const QString& name);
    // One row of cell texts by column; a row with nothing but empty cells is left out.
    void addRow(const QStringList& cells);

    // A CSV field: quoted when it holds a comma, a quote or a line break (quotes doubled).
    static QString csvField(const QString& text);

private:
    TextSink& m_out;
    bool m_firstSheet = true;
    bool m_firstRow = true;
};

}  // namespace lumova::formats
