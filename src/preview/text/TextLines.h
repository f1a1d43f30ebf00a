#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace lumova::preview {

// Limits of the text view.
inline constexpr qsizetype kDisplayCap = 600000;    // characters shown; above it no summary
inline constexpr qsizetype kHighlightCap = 180000;  // shown text longer than this stays plain
inline constexpr qsizetype kMaxRowChars = 2000;     // longer lines are drawn as several rows

// Lines of a text split at CRLF, CR or LF; an empty text counts one line.
qint64 countLines(QStringView text);

// "1,234,567": the line count of the header, with digit grouping.
QString groupDigits(qint64 value);

// The rows of the text view: each source line is one row, except that a line longer than
// kMaxRowChars continues on further rows (so that no single row needs an unbounded layout).
struct TextRows {
    struct Row {
        qsizetype start = 0;
        qsizetype length = 0;
        qint64 line = 0;          // 1-based source line
        bool continuation = false;
    };
    std::vector<Row> rows;
    qint64 lineCount = 1;
    int maxColumns = 0;           // widest row in character cells (tab stops of 4, wide = 2)

    static TextRows build(QStringView text, int tabWidth = 4);
};

// Character cells a piece of text takes in a monospace layout (East Asian wide characters 2).
int textColumns(QStringView text, int tabWidth = 4);

}  // namespace lumova::preview
