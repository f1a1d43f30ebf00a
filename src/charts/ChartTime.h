#pragma once

#include <QString>
#include <QVector>

#include <optional>

namespace lumova::charts {

// Time axes: values are milliseconds since the epoch, shown in local time.

// A date as agents write it: "2024", "2024-03", "2024-03-05", "2024/3/5", "2024-03-05 08:30",
// "2024-03-05T08:30:15.250", with an optional "Z" or "+08:00". Dates without a zone are local.
std::optional<double> parseTime(const QString& text);

// Ticks at a calendar-friendly step (seconds … years) that splits [min, max] into about `parts`;
// *step receives the step's nominal length in milliseconds.
QVector<double> timeTicks(double min, double max, int parts, double* step);

// A tick label for a step: years "2024", months "2024-03", days "03-05" (with the year when the
// range crosses years), hours and minutes "08:30", seconds "08:30:15".
QString timeLabel(double ms, double step, bool withYear);
// The full text of a point in tooltips: "2024-03-05", or with the time of day when it has one.
QString timeText(double ms);

}  // namespace lumova::charts
