/*
 * Places a boxed element (a title, a legend) along one axis of the chart from the edges its Box
 * sets, and turns a share into percent text.
 */
#pragma once

#include "ChartOption.h"

#include <QString>

#include <cmath>
#include <limits>

// Placement helpers shared by the parts of the renderer.
namespace lumova::charts {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kPad = 8;

// The first rule that applies wins: a keyword on left ("center" centres, "right" sits kPad from
// the right edge, any other keyword kPad from the left), then a set left, then a non-keyword right
// measured from the far edge, else fallbackX. Example: total 400, width 100, right "10%" gives 400
// - 100 - 40 = 260.
inline double horizontalPlace(const Box& box, double width, double total, double fallbackX)
{
    if (box.left.kind == Length::Keyword) {
        if (box.left.keyword == QLatin1String("center"))
            return (total - width) / 2;
        if (box.left.keyword == QLatin1String("right"))
            return total - width - kPad;
        return kPad;
    }
    if (box.left.isSet())
        return box.left.resolve(total);
    if (box.right.isSet() && box.right.kind != Length::Keyword)
        return total - width - box.right.resolve(total);
    return fallbackX;
}

// Same order as horizontalPlace, with "middle" or "center" centring and "bottom" sitting kPad
// above the bottom edge.
inline double verticalPlace(const Box& box, double height, double total, double fallbackY)
{
    if (box.top.kind == Length::Keyword) {
        if (box.top.keyword == QLatin1String("middle") || box.top.keyword == QLatin1String("center"))
            return (total - height) / 2;
        if (box.top.keyword == QLatin1String("bottom"))
            return total - height - kPad;
        return kPad;
    }
    if (box.top.isSet())
        return box.top.resolve(total);
    if (box.bottom.isSet() && box.bottom.kind != Length::Keyword)
        return total - height - box.bottom.resolve(total);
    return fallbackY;
}

inline QString percentText(double share)
{
    // Two decimals at most: 0.12345 gives round(1234.5) / 100 = 12.35.
    return QString::number(std::round(share * 10000) / 100);
}

}  // namespace lumova::charts
