/*
 * Builds axis scales from a data extent and an axis's settings, and maps values to pixels and
 * back. The linear, logarithmic and time factories widen degenerate extents and apply the axis's
 * fixed min and max. They also fill ticks with one label per tick, passed through the axis's
 * labelFormatter when it has one. categories only records the count and the gap flag. map,
 * valueAt, band and indexAt all read start and end, so results land on the plot only once those
 * hold its pixel bounds.
 */
#include "ChartScale.h"

#include "ChartOption.h"
#include "ChartTime.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace lumova::charts {

double niceStep(double span, int parts)
{
    // Zero, negative, NaN or infinite spans fall back to a step of 1.
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    // The leading figure is rounded up to 1, 2, 2.5, 5 or 10. Span 44 in 5 parts gives raw 8.8,
    // power 1 and step 10; span 0.83 gives raw 0.166, power 0.1, f 1.66 and step 0.2.
    const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10;
    return nice * power;
}

double Scale::map(double v) const
{
    if (std::isnan(v))
        return v;
    switch (kind) {
    case Category:
        if (count <= 0)
            return (start + end) / 2;
        // With a gap each index sits in the middle of its band: count 4 over 0..400 puts index 0
        // at 50 and index 3 at 350. Without a gap the indices sit on the edges, so index 0 is at 0
        // and index 3 is at 400.
        if (gap)
            return start + (end - start) * (v + 0.5) / count;
        return count == 1 ? (start + end) / 2 : start + (end - start) * v / (count - 1);
    case Log: {
        // Logs of 0 and of negatives have no place; the NaN lets callers skip them.
        if (!(v > 0))
            return std::numeric_limits<double>::quiet_NaN();
        // The fraction uses natural logs of both bounds, so the result is the same for any
        // logBase.
        const double a = std::log(min), b = std::log(max);
        return b == a ? (start + end) / 2 : start + (end - start) * (std::log(v) - a) / (b - a);
    }
    default:
        return max == min ? (start + end) / 2 : start + (end - start) * (v - min) / (max - min);
    }
}

double Scale::valueAt(double pixel) const
{
    // A zero-width pixel range cannot be inverted, so min is returned.
    if (end == start)
        return min;
    const double t = (pixel - start) / (end - start);
    // Inverts map's log fraction; every other kind, time included, inverts the linear formula.
    if (kind == Log)
        return std::exp(std::log(min) + t * (std::log(max) - std::log(min)));
    return min + t * (max - min);
}

double Scale::band() const
{
    if (!category() || count <= 0)
        return std::abs(end - start);
    // The divisor matches map: count bands with a gap, or count - 1 intervals between edge points
    // without one, and at least 1 so a single category does not divide by zero.
    return std::abs(end - start) / (gap ? count : std::max(1, count - 1));
}

int Scale::indexAt(double pixel) const
{
    if (!category() || count <= 0 || end == start)
        return -1;
    const double t = (pixel - start) / (end - start);
    // With a gap the band under the pixel is taken; without one, the nearest edge point. Clamping
    // makes pixels past either end report the first or last index.
    const int i = gap ? int(std::floor(t * count)) : int(std::lround(t * (count - 1)));
    return std::clamp(i, 0, count - 1);
}

QString Scale::text(double v) const
{
    return kind == Time ? timeText(v) : formatNumber(v);
}

namespace {

QString valueLabel(const Axis& axis, const QString& text)
{
    return axis.labelFormatter.isEmpty() ? text : applyTemplate(axis.labelFormatter, {}, {}, text, {});
}

}  // namespace

Scale Scale::linear(const Axis& axis, double mn, double mx, bool includeZero)
{
    Scale sc;
    sc.kind = Linear;
    // An inverted extent is replaced by 0..1.
    if (mn > mx) {
        mn = 0;
        mx = 1;
    }
    if (includeZero) {
        mn = std::min(mn, 0.0);
        mx = std::max(mx, 0.0);
    }
    if (axis.min)
        mn = *axis.min;
    if (axis.max)
        mx = *axis.max;
    // A zero or inverted range, including one made by fixed bounds, is widened: mn 0 gives 0..1,
    // and mn 200 gives 200..220.
    if (mx <= mn)
        mx = mn + (mn == 0 ? 1 : std::abs(mn) * 0.1);
    const double step = niceStep(mx - mn, 5);
    // Bounds the axis does not fix are rounded outward to whole steps. Data 3..47 gives step 10
    // and bounds 0..50.
    sc.min = axis.min ? mn : std::floor(mn / step) * step;
    sc.max = axis.max ? mx : std::ceil(mx / step) * step;
    if (sc.max <= sc.min)
        sc.max = sc.min + step;
    // The epsilons absorb rounding, so a bound that is a whole step still gets its tick. Values
    // within a billionth of a step of zero are stored as exact 0, so no label shows a tiny
    // negative number. At most 50 ticks are made.
    const double first = std::ceil(sc.min / step - 1e-9) * step;
    for (double t = first; t <= sc.max + step * 1e-9 && sc.ticks.size() < 50; t += step)
        sc.ticks.append(std::abs(t) < step * 1e-9 ? 0 : t);
    for (double t : std::as_const(sc.ticks))
        sc.labels.append(valueLabel(axis, formatNumber(t)));
    return sc;
}

Scale Scale::logarithmic(const Axis& axis, double mn, double mx)
{
    Scale sc;
    sc.kind = Log;
    sc.logBase = axis.logBase;
    const double lb = std::log(sc.logBase);
    // A non-positive or inverted extent becomes 1 up to at least one power of the base.
    if (!(mn > 0) || mn > mx) {
        mn = 1;
        mx = std::max(mx, sc.logBase);
    }
    if (axis.min && *axis.min > 0)
        mn = *axis.min;
    if (axis.max && *axis.max > mn)
        mx = *axis.max;
    // Whole powers around the data, at most 40 of them.
    double lo = std::floor(std::log(mn) / lb + 1e-9), hi = std::ceil(std::log(mx) / lb - 1e-9);
    // A range inside one power still spans one whole power.
    if (hi <= lo)
        hi = lo + 1;
    lo = std::max(lo, hi - 40);
    // Base 10 and data 3..4500 give exponents 0..4, so the unfixed bounds are 1 and 10000.
    sc.min = axis.min && *axis.min > 0 ? mn : std::pow(sc.logBase, lo);
    sc.max = axis.max && *axis.max > mn ? mx : std::pow(sc.logBase, hi);
    const int every = int(std::ceil((hi - lo + 1) / 10.0));  // at most about ten labels
    // With 5 powers every is 1; with 26 it is 3, so every third power is labelled. Ticks outside
    // fixed bounds are dropped, with a relative tolerance for rounding.
    for (double e = lo; e <= hi + 1e-9; e += every) {
        const double t = std::pow(sc.logBase, e);
        if (t >= sc.min * (1 - 1e-9) && t <= sc.max * (1 + 1e-9)) {
            sc.ticks.append(t);
            sc.labels.append(valueLabel(axis, formatNumber(t)));
        }
    }
    return sc;
}

Scale Scale::time(const Axis& axis, double mn, double mx)
{
    Scale sc;
    sc.kind = Time;
    // An inverted extent shows the 24 hours up to now.
    if (mn > mx) {
        const double now = double(QDateTime::currentMSecsSinceEpoch());
        mn = now - 86400000.0;
        mx = now;
    }
    if (axis.min)
        mn = *axis.min;
    if (axis.max)
        mx = *axis.max;
    // A single instant is widened by 12 hours on each side.
    if (mx <= mn) {
        mn -= 43200000.0;
        mx += 43200000.0;
    }
    sc.min = mn;
    sc.max = mx;
    sc.ticks = timeTicks(mn, mx, 6, &sc.timeStep);
    // Day labels carry the year only when min and max fall in different local years.
    const bool crossesYears = QDateTime::fromMSecsSinceEpoch(qint64(mn)).date().year()
                           != QDateTime::fromMSecsSinceEpoch(qint64(mx)).date().year();
    for (double t : std::as_const(sc.ticks))
        sc.labels.append(valueLabel(axis, timeLabel(t, sc.timeStep, crossesYears)));
    return sc;
}

Scale Scale::categories(const Axis& axis, int count)
{
    Scale sc;
    // Only count and gap are set; min, max, ticks and labels keep their defaults.
    sc.kind = Category;
    sc.count = count;
    sc.gap = axis.boundaryGap;
    return sc;
}

}  // namespace lumova::charts
