#pragma once

#include <QJsonObject>
#include <QString>

namespace lumova::charts {

// What a chart fence currently holds. Agents stream the option text, so a fence is usually
// incomplete for a while before it becomes a whole JSON object.
enum class ChartState { Loading, Error, Ready };

// A text is a chart option when it parses as JSON to an object (not an array, not null). Any
// other whole JSON value is an error; any other text still streams in when, without trailing
// white space, it ends neither with "}" nor with "]", and is an error otherwise. On Ready the parsed object is stored in *option.
ChartState chartState(const QString& text, QJsonObject* option = nullptr);

// Keeps title, legend, plot area and pies from overlapping, on a copy of the option:
// - the legend (or each entry of a legend list) sits at least 54 px from the top under a title,
//   12 px without one, unless it is placed by `bottom` alone; a legend of another kind (true,
//   a text) leaves the whole option unchanged;
// - bar, line, scatter and candlestick charts get a grid patch (top "14%"/"10%" under a title
//   by whether the y axis is named; bottom "15%"/"12%" by legend size) with containLabel, set
//   or merged over a single grid object; a list of grids is left alone;
// - other charts with a horizontal legend place every pie at ["50%", 47/62/58 %] with radius
//   50/52/55 %, keeping a ring's inner radius (at most 15 points below the outer one).
QJsonObject adjustChartLayout(const QJsonObject& option);

}  // namespace lumova::charts
