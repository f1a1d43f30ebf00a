#pragma once

#include <QStringList>
#include <QVector>

namespace lumova::charts {

struct Axis;

// A step of 1, 2 or 5 times a power of ten that splits `span` into about `parts`.
double niceStep(double span, int parts);

// One axis mapped onto pixels: categories in bands (or on points without a boundary gap), or a
// continuous range (linear, logarithmic or time) with its ticks and their labels.
struct Scale {
    enum Kind { Category, Linear, Log, Time } kind = Linear;
    int count = 0;      // categories
    bool gap = true;    // categories sit in bands (true) or on the band edges (false)
    double min = 0, max = 1;
    double logBase = 10;
    double timeStep = 0;  // time axes: the tick step in milliseconds
    QVector<double> ticks;
    QStringList labels;   // one per tick (continuous scales)
    double start = 0, end = 1;  // pixels of min and max (category: first and last edge)

    bool category() const { return kind == Category; }
    bool continuous() const { return kind != Category; }
    // Pixel of a value (category: of an index); NaN for what the scale cannot show (log of 0).
    double map(double v) const;
    // The value at a pixel (continuous scales).
    double valueAt(double pixel) const;
    double band() const;
    int indexAt(double pixel) const;
    // The text of a value on this axis (time axes: the date; others: the number).
    QString text(double v) const;

    // Scales for the data extent [lo, hi] of an axis; `includeZero` for bars and unscaled axes.
    static Scale linear(const Axis& axis, double lo, double hi, bool includeZero);
    static Scale logarithmic(const Axis& axis, double lo, double hi);
    static Scale time(const Axis& axis, double lo, double hi);
    static Scale categories(const Axis& axis, int count);
};

}  // namespace lumova::charts
