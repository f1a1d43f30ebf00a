/*
 * Two checks on UTF-16 text: a length that counts each high/low surrogate pair as one character,
 * and a scan for control, format, line-separator and paragraph-separator characters.
 */
#include "TextRules.h"

namespace lumova::text {

qsizetype visibleLength(const QString& text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone surrogate still counts as one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

bool hasControlOrFormat(const QString& text) {
    for (const QChar c : text) {
        const auto cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format ||
            cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}

}  // namespace lumova::text
