#pragma once

#include <QVector>

namespace lumova::charts {

// A step of 1, 2 or 5 times a power of ten that splits `span` into about `parts`.
double niceStep(double span, int parts);

// One axis mapped onto pixels: categories in bands (or on points without a boundary gap), or a
// continuous range with its ticks.
struct Scale {
    bool category = false;
    int count = 0;
    bool gap = true;
    double min = 0, max = 1;
    QVector<double> ticks;
    double start = 0, end = 1;  // pixels of min and max (category: first and last edge)
    double map(double v) const;
    double band() const;
    int indexAt(double pixel) const;
};

}  // namespace lumova::charts
