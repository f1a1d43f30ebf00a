#include "SizeText.h"

namespace lumova::preview {
namespace {

// value / divisor rounded to `decimals` places, halves up, as text. Exact integer arithmetic:
// binary fractions such as 1280 / 1024 = 1.25 are ties and must not depend on float rounding.
QString fixed(qint64 value, qint64 divisor, int decimals) {
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // value * scale may exceed 64 bits for huge inputs: split into whole and remainder first.
    const qint64 whole = value / divisor;
    const qint64 rest = value % divisor;
    const __int128 scaledRest = (__int128(rest) * scale * 2 + divisor) / (2 * __int128(divisor));
    qint64 units = whole * scale + qint64(scaledRest);
    const qint64 intPart = units / scale;
    const qint64 fracPart = units % scale;
    QString text = QString::number(intPart);
    if (decimals > 0)
        text += u'.' + QString::number(fracPart).rightJustified(decimals, u'0');
    return text;
}

}  // namespace

QString formatCardSize(std::optional<qint64> bytes) {
    if (!bytes) return {};
    const qint64 n = qMax<qint64>(0, *bytes);
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    if (n < 1024 * 1024) return fixed(n, 1024, 1) + QStringLiteral(" KB");
    return fixed(n, 1024 * 1024, 2) + QStringLiteral(" MB");
}

QString formatCompactSize(qint64 bytes) {
    if (bytes < 0) return QStringLiteral("0 B");
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    static const char* const units[] = {"KB", "MB", "GB"};
    qint64 divisor = 1024;
    int unit = 0;
    while (unit < 2 && bytes / divisor >= 1024) {
        divisor *= 1024;
        ++unit;
    }
    // At least 10 (exactly, before rounding) → one decimal, else two.
    const int decimals = bytes >= 10 * divisor ? 1 : 2;
    return fixed(bytes, divisor, decimals) + u' ' + QLatin1String(units[unit]);
}

}  // namespace lumova::preview
