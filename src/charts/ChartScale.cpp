#include "ChartScale.h"

#include <algorithm>
#include <cmath>

namespace lumova::charts {

double niceStep(double span, int parts)
{
    if (!(span > 0) || !std::isfinite(span))
        return 1;
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10;
    return nice * power;
}

double Scale::map(double v) const
{
    if (category) {
        if (count <= 0)
            return (start + end) / 2;
        if (gap)
            return start + (end - start) * (v + 0.5) / count;
        return count == 1 ? (start + end) / 2 : start + (end - start) * v / (count - 1);
    }
    return max == min ? (start + end) / 2 : start + (end - start) * (v - min) / (max - min);
}

double Scale::band() const
{
    if (!category || count <= 0)
        return std::abs(end - start);
    return std::abs(end - start) / (gap ? count : std::max(1, count - 1));
}

int Scale::indexAt(double pixel) const
{
    if (!category || count <= 0 || end == start)
        return -1;
    const double t = (pixel - start) / (end - start);
    const int i = gap ? int(std::floor(t * count)) : int(std::lround(t * (count - 1)));
    return std::clamp(i, 0, count - 1);
}

}  // namespace lumova::charts
