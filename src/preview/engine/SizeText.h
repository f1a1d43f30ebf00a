#pragma once

#include <QString>
#include <optional>

namespace lumova::preview {

// Sizes are binary (1 KB = 1024 bytes). Decimal rounding halves round up (1280 B → "1.3 KB").

// The fallback card's size: below 1024 bytes "{n} B"; below 1 MiB the KiB value with one decimal
// and " KB"; otherwise the MiB value with two decimals and " MB" (5 GiB → "5120.00 MB").
// An absent size gives the empty text (the card shows its `unknown` text instead).
QString formatCardSize(std::optional<qint64> bytes);

// The compact size of headers and notices: negative → "0 B"; below 1024 "{n} B"; otherwise
// divided by 1024 while at least 1024, up to GB; one decimal when the value is at least 10, else
// two (1536 → "1.50 KB", 10240 → "10.0 KB").
QString formatCompactSize(qint64 bytes);

}  // namespace lumova::preview
