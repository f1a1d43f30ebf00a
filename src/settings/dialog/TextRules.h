#pragma once

#include <QString>

namespace lumova::text {

// Characters counted as the user sees them (a surrogate pair is one).
qsizetype visibleLength(const QString& text);
// True when the text holds a line break, another control character or a format character (bidi
// overrides, zero-width marks): names shown elsewhere must not carry them.
bool hasControlOrFormat(const QString& text);

}  // namespace lumova::text
