#pragma once

#include <QJsonObject>
#include <QString>

namespace lumova::charts {

// What a chart fence currently holds. Agents stream the option text, so a fence is usually
// incomplete for a while before it becomes a whole JSON object.
enum class ChartState { Loading, Error, Ready };

// A text is a chart option when it parses as JSON to an object (not an array, not null). Any
// other text still streams in when, without trailing white space, it ends neither with "}" nor
// with "]"; otherwise it is an error. On Ready the parsed object is stored in *option.
ChartState chartState(const QString& text, QJsonObject* option = nullptr);

// Keeps title, legend, grid and pie placement from overlapping. Works on a copy: see the .cpp
// for the rules.
QJsonObject adjustChartLayout(const QJsonObject& option);

}  // namespace lumova::charts
