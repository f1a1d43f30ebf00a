/*
 * Measures text for the line view. It counts source lines, groups digits for the header and
 * measures monospace width in cells. It also splits the shown text into rows of at most
 * kMaxRowChars characters, recording each row's offset, length, 1-based line and whether it
 * continues the line above.
 */
#include "TextLines.h"

#include <QLocale>

namespace lumova::preview {

qint64 countLines(QStringView text) {
    qint64 lines = 1;
    const QChar* p = text.data();
    const QChar* end = p + text.size();
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        // Every case handled below is at or under '\r', so most characters cost a single
        // comparison.
        if (c > '\r') continue;
        if (c == '\n') ++lines;
        else if (c == '\r') {
            ++lines;
            // A CRLF pair counts as one break, not two.
            if (p + 1 < end && p[1] == QLatin1Char('\n')) ++p;
        }
    }
    return lines;
}

QString groupDigits(qint64 value) {
    QString digits = QString::number(value < 0 ? -value : value);
    // Commas are inserted from the right: "1234567" gets one before index 4 and then before index
    // 1, giving "1,234,567".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

static bool isWide(char16_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

int textColumns(QStringView text, int tabWidth) {
    int col = 0;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // Moves to the next tab stop: at column 3 with width 4 a tab adds 1, reaching column 4.
        if (c == '\t') col += tabWidth - col % tabWidth;
        else if (c < 0x1100) ++col;
        else col += isWide(c) ? 2 : 1;
    }
    return col;
}

TextRows TextRows::build(QStringView text, int tabWidth) {
    TextRows out;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qint64 line = 1;
    while (true) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r')) ++end;
        qsizetype rowStart = start;
        bool continuation = false;
        // The loop body runs at least once, so an empty line still gets a row. A 4500-character
        // line gives rows of 2000, 2000 and 500, the last two marked as continuations.
        do {
            const qsizetype len = std::min(kMaxRowChars, end - rowStart);
            out.rows.push_back(Row{rowStart, len, line, continuation});
            out.maxColumns = std::max(out.maxColumns, textColumns(text.sliced(rowStart, len), tabWidth));
            rowStart += len;
            continuation = true;
        } while (rowStart < end);
        // Text that ends in a line break loops once more and adds an empty last row, which agrees
        // with countLines giving one more line.
        if (end >= n) break;
        // Skips the line break, two characters for CRLF and one otherwise.
        start = end + ((text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n')) ? 2 : 1);
        ++line;
    }
    out.lineCount = line;
    return out;
}

}  // namespace lumova::preview
