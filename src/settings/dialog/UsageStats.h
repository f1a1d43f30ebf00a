#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The usage dashboard as plain data, read defensively from service replies, and the figures the
// usage tab draws from it. Everything here is a pure function of its arguments.
namespace lumova::usage {

// Caps on what a reply may make us hold: a year has 366 days, so these leave room for decades.
inline constexpr int kMaxDays = 20000;
inline constexpr int kMaxTrendEntries = 100000;
inline constexpr int kMaxCategories = 1000;
inline constexpr int kMaxModelNameLength = 80;

struct Totals {
    double inputTokens = 0, outputTokens = 0, totalTokens = 0, costTotal = 0, count = 0;
};

struct Day {
    QDate date;
    double totalTokens = 0, costTotal = 0, count = 0;
};

struct TrendEntry {
    QDate date;
    QString model, provider;
    double totalTokens = 0;
};

struct Category {
    QString provider, model;
    double totalTokens = 0, costTotal = 0, costCredits = 0, count = 0;
};

struct Dashboard {
    Totals today, cumulative;
    QVector<Day> activity;  // sorted by date, one entry per date
    QVector<TrendEntry> trend;
    QVector<Category> byCategory;
};

// Number formats of the tab.
QString formatWan(double tokens);          // "1.23 万"
QString formatCount(double count);         // "12,345"
QString formatCostCredits(double cost);    // money units shown as credits: "50.0 积分"
QString formatCredits(double credits);     // "1,230 积分"
QString groupDigits(qint64 value);

// A number of a reply: missing, non-finite and negative values count as 0.
double amount(const QJsonValue& value);
Totals parseTotals(const QJsonValue& value);
// Days with a valid "yyyy-MM-dd" date, summed per date and sorted; at most kMaxDays.
QVector<Day> parseDays(const QJsonValue& value);
Dashboard parseDashboard(const QJsonObject& reply);
// The dashboard assembled from usage replies when the dashboard request failed. `period` is used
// when a start was given (hasStart), `base` otherwise.
Dashboard assembleFallback(const QJsonObject& today, const QJsonObject& period, const QJsonObject& base,
                           bool hasStart);

// The custom range picker: the range after choosing day `d`.
struct Range {
    QDate start, end;
    bool operator==(const Range&) const = default;
};
Range chooseDay(const Range& current, const QDate& d);
// "{m}/{d}"
QString shortDate(const QDate& d);

// Heat map over the 365 days ending `today`, in weeks of seven days, Monday on top.
struct HeatCell {
    QDate date;
    double tokens = 0, count = 0;
    int level = -1;      // -1 empty, else 0..3
    bool future = false;  // after today (the last week's tail)
};
struct HeatMap {
    QVector<HeatCell> cells;  // column-major: week by week, Monday to Sunday
    int columns = 0;
    QVector<QPair<int, QString>> monthLabels;  // column, "{m}月"
};
HeatMap heatMap(const QVector<Day>& activity, const QDate& today);
QString heatTooltip(const HeatCell& cell);
// Opacity of a heat level: 0.18, 0.38, 0.62, 0.88.
double heatAlpha(int level);

// Chart option documents for the native chart renderer. Token values are given in units of 万.
QJsonObject weeklyOption(const QVector<Day>& activity);
QJsonObject cumulativeOption(const QVector<Day>& activity);
// Last `days` days ending today; the six largest models keep their line, the rest is "其他".
// Empty when no entry is of a conversation model.
QJsonObject trendOption(const QVector<TrendEntry>& trend, const QDate& today, int days);
bool hasTrend(const QVector<TrendEntry>& trend);

struct BreakdownRow {
    QString kind;  // "llm", "tool", "meeting"
    QString label;
    double count = 0, totalTokens = 0, costCredits = 0;
};
// Sorted by credits, largest first.
QVector<BreakdownRow> breakdown(const QVector<Category>& categories);

}  // namespace lumova::usage
