#include "ChartOption.h"
#include "ChartTime.h"

#include <cmath>

// Where each data item sits on the axes. Agents write the same data in several forms (lone
// values by position, [category, value] pairs, [value, category] for horizontal bars, [x, y]
// on value or time axes, date texts, timestamps): the axis types decide how to read them.
namespace lumova::charts {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CategoryIndex {
    Axis* axis = nullptr;
    QHash<QString, int> index;

    void build(Axis* a)
    {
        axis = a;
        index.clear();
        index.reserve(a->data.size());
        for (int i = 0; i < a->data.size(); ++i)
            index.insert(a->data.at(i), i);  // a repeated name keeps its last place
    }
    // The index of a name; a name the axis does not list is added unless the axis lists its own.
    int find(const QString& name, bool add)
    {
        const auto it = index.constFind(name);
        if (it != index.constEnd())
            return *it;
        if (!add || axis->explicitData || axis->data.size() >= kMaxCategories)
            return -1;
        axis->data.append(name);
        index.insert(name, int(axis->data.size() - 1));
        return int(axis->data.size() - 1);
    }
};

bool isText(const DataPoint& p, int dim)
{
    return p.keyDim == dim && std::isnan(p.v[dim]);
}

// The place of one component of an item on an axis of the given type.
double place(const Axis& axis, CategoryIndex* categories, double number, const QString& key)
{
    switch (axis.type) {
    case Axis::Category:
        if (!key.isEmpty()) {
            const int i = categories ? categories->find(key, false) : -1;
            return i < 0 ? kNaN : double(i);
        }
        // A number on a category axis is the category's position.
        return std::isfinite(number) && number >= 0 && number < kMaxCategories ? std::round(number) : kNaN;
    case Axis::Time:
        if (!key.isEmpty())
            if (const auto t = parseTime(key))
                return *t;
        return std::isfinite(number) ? number : kNaN;
    case Axis::Log:
        return number > 0 ? number : kNaN;
    case Axis::Value:
        return std::isfinite(number) ? number : kNaN;
    }
    return kNaN;
}

}  // namespace

QString Axis::typeName() const
{
    switch (type) {
    case Category: return QStringLiteral("category");
    case Time: return QStringLiteral("time");
    case Log: return QStringLiteral("log");
    case Value: break;
    }
    return QStringLiteral("value");
}

void resolvePoints(ChartOption& o)
{
    CategoryIndex xCategories, yCategories, y2Categories;
    xCategories.build(&o.xAxis);
    yCategories.build(&o.yAxis);
    y2Categories.build(&o.yAxis2);
    auto categoriesOf = [&](const Series& s, int dim) -> CategoryIndex* {
        if (dim == 0)
            return o.xAxis.category() ? &xCategories : nullptr;
        Axis& y = o.hasY2 && s.yAxisIndex == 1 ? o.yAxis2 : o.yAxis;
        if (!y.category())
            return nullptr;
        return &y == &o.yAxis2 ? &y2Categories : &yCategories;
    };
    // The category dimension of a series: x when x lists categories, else y when it does.
    auto baseDim = [&](const Series& s) {
        return o.xAxis.category() ? 0 : o.axisOf(s, 1).category() ? 1 : -1;
    };
    // An [x, y] item written the other way round: a name where the axes want a number and a
    // number where they want the name (["周一", 120] on horizontal bars).
    auto swapped = [&](const Series& s, const DataPoint& p) {
        const int cd = baseDim(s);
        return cd >= 0 && p.dims >= 2 && p.keyDim == 1 - cd && isText(p, 1 - cd) && std::isfinite(p.v[cd]);
    };

    // Names that the category axes do not list, in the order the items give them.
    for (Series& s : o.series) {
        if (s.type == Series::Pie || s.type == Series::Candlestick)
            continue;
        s.horizontal = !o.xAxis.category() && o.axisOf(s, 1).category();
        const int cd = baseDim(s);
        if (cd < 0)
            continue;
        CategoryIndex* categories = categoriesOf(s, cd);
        for (const DataPoint& p : std::as_const(s.data)) {
            if (p.dims < 2 || p.keyDim < 0)
                continue;
            if (p.keyDim == cd || swapped(s, p))
                categories->find(p.key, true);
        }
    }
    // Still no names: the names of the items, else their positions (1, 2, 3 …).
    for (Axis* axis : {&o.xAxis, &o.yAxis}) {
        if (!axis->category() || !axis->data.isEmpty())
            continue;
        qsizetype count = 0;
        for (const Series& s : std::as_const(o.series))
            if (s.type != Series::Pie && s.type != Series::Scatter)
                count = std::max(count, s.data.size());
        for (qsizetype i = 0; i < count; ++i) {
            QString name;
            for (const Series& s : std::as_const(o.series))
                if (s.type != Series::Pie && i < s.data.size() && !s.data[i].name.isEmpty()) {
                    name = s.data[i].name;
                    break;
                }
            axis->data.append(name.isEmpty() ? QString::number(i + 1) : name);
        }
        (axis == &o.xAxis ? xCategories : yCategories).build(axis);
    }

    for (Series& s : o.series) {
        if (s.type == Series::Pie)
            continue;
        const Axis& xa = o.axisOf(s, 0);
        const Axis& ya = o.axisOf(s, 1);
        CategoryIndex* xc = categoriesOf(s, 0);
        CategoryIndex* yc = categoriesOf(s, 1);
        const int cd = baseDim(s);
        for (qsizetype j = 0; j < s.data.size(); ++j) {
            DataPoint& p = s.data[j];
            p.x = p.y = kNaN;
            if (p.dims == 0)
                continue;
            if (s.type == Series::Candlestick || p.dims == 1) {
                // A lone value (or a candle) sits at its position on the category (or x) axis.
                const double value = s.type == Series::Candlestick ? p.v[1] : p.v[0];
                if (cd == 1) {
                    p.y = double(j);
                    p.x = place(xa, xc, value, {});
                } else {
                    p.x = cd == 0 || xa.type == Axis::Value ? double(j) : kNaN;
                    p.y = place(ya, yc, value, {});
                }
                continue;
            }
            const bool swap = swapped(s, p);
            const int xi = swap ? 1 : 0, yi = swap ? 0 : 1;
            p.x = place(xa, xc, p.v[xi], p.keyDim == xi ? p.key : QString());
            p.y = place(ya, yc, p.v[yi], p.keyDim == yi ? p.key : QString());
        }
        // Fixed marks given as a category name or a date.
        for (QVector<Mark>* marks : {&s.markLines, &s.markPoints})
            for (Mark& m : *marks) {
                if (m.kind != Mark::Fixed)
                    continue;
                if (m.hasCoord) {
                    for (int d = 0; d < 2; ++d)
                        m.coord[d] = place(d == 0 ? xa : ya, d == 0 ? xc : yc, m.coord[d], m.coordKey[d]);
                } else if (m.dim >= 0) {
                    m.value = place(m.dim == 0 ? xa : ya, m.dim == 0 ? xc : yc, m.value, m.key);
                }
            }
    }
}

}  // namespace lumova::charts
