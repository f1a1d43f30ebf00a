/*
 * Turns usage service replies into the dashboard model and draws display text and chart option
 * documents from it. `parseDashboard` reads the single dashboard reply; `assembleFallback` merges
 * the usage replies. Both clamp amounts to finite non-negative numbers, strip control and format
 * characters from model names, and cap the sizes of their lists. Activity comes out sorted by date
 * with one entry per day, which `heatMap`'s binary search, the weekly grouping and
 * `cumulativeOption`'s running sum rely on. Token values are shown in 万, counts with digit groups
 * and costs as credits. The option builders share one base layout.
 */
#include "UsageStats.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <algorithm>
#include <cmath>

namespace lumova::usage {

namespace {

const QString kLlm = QStringLiteral("llm");
const QString kTool = QStringLiteral("tool");
const QString kMeeting = QStringLiteral("meeting");

// Any provider other than these two, including an empty one, counts as a model.
bool isModelProvider(const QString& provider) { return provider != kTool && provider != kMeeting; }

QString cleanName(const QString& text) {
    QString out;
    for (const QChar c : text) {
        const auto cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format) continue;
        out += c;
        // The limit counts characters kept after stripping; trimming afterwards can make the
        // result shorter still.
        if (out.size() >= kMaxModelNameLength) break;
    }
    return out.trimmed();
}

QDate parseDate(const QJsonValue& v) {
    const QString text = v.toString();
    // Only exact `yyyy-MM-dd` text is accepted. Other lengths fail before parsing.
    if (text.size() != 10) return {};
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// A value in 万, rounded so that option documents stay small.
double wan(double tokens) { return std::round(tokens / 10000.0 * 10000.0) / 10000.0; }

QString decimals(double v, int places) { return QString::number(v, 'f', places); }

// `top` is the space above the plot: 16 without a legend and 28 for the trend chart with its
// legend.
QJsonObject baseOption(int top) {
    return QJsonObject{
        {QStringLiteral("backgroundColor"), QStringLiteral("transparent")},
        {QStringLiteral("grid"), QJsonObject{{QStringLiteral("left"), 44}, {QStringLiteral("right"), 12},
                                             {QStringLiteral("top"), top}, {QStringLiteral("bottom"), 24}}},
        {QStringLiteral("tooltip"), QJsonObject{{QStringLiteral("trigger"), QStringLiteral("axis")}}},
        {QStringLiteral("yAxis"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("value")},
                     {QStringLiteral("axisLabel"), QJsonObject{{QStringLiteral("formatter"), QStringLiteral("{value} 万")}}}}},
    };
}

QJsonObject categoryAxis(const QStringList& labels, int interval) {
    QJsonObject label;
    // A negative interval leaves the setting out of the axis label object.
    if (interval >= 0) label.insert(QStringLiteral("interval"), interval);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("category")},
                       {QStringLiteral("data"), QJsonArray::fromStringList(labels)},
                       {QStringLiteral("axisLabel"), label}};
}

}  // namespace

QString groupDigits(qint64 value) {
    const bool negative = value < 0;
    QString digits = QString::number(negative ? -value : value);
    // Inserts a comma every three digits from the right: 1234567 gives "1234,567" and then
    // "1,234,567".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, u',');
    return negative ? u'-' + digits : digits;
}

QString formatWan(double tokens) {
    // Non-finite input counts as zero.
    const double w = std::isfinite(tokens) ? tokens / 10000.0 : 0;
    if (w == 0) return QStringLiteral("0 万");
    // From 100 万 up, rounding is to whole 万: 1,234,567 tokens gives "123 万".
    if (std::abs(w) >= 100) return groupDigits(qint64(std::llround(w))) + QStringLiteral(" 万");
    // Below that, up to two places with trailing zeros cut: 12,345 tokens gives "1.23 万", and
    // 10,000 gives "1.00", then "1.", then "1 万".
    QString text = QString::number(std::round(w * 100) / 100, 'f', 2);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text + QStringLiteral(" 万");
}

QString formatCount(double count) {
    // 1234.6 gives "1,235"; non-finite input gives "0".
    return groupDigits(std::isfinite(count) ? qint64(std::llround(count)) : 0);
}

QString formatCredits(double c) {
    // 0.5 gives "0.50 积分", 12.34 gives "12.3 积分" and 1234.5 gives "1,235 积分".
    if (!std::isfinite(c) || c == 0) return QStringLiteral("0 积分");
    if (c < 1) return decimals(c, 2) + QStringLiteral(" 积分");
    if (c < 100) return decimals(c, 1) + QStringLiteral(" 积分");
    return groupDigits(qint64(std::llround(c))) + QStringLiteral(" 积分");
}

// Cost is converted at 100 credits per unit: 0.1234 gives 12.34 and then "12.3 积分".
QString formatCostCredits(double cost) { return formatCredits(std::isfinite(cost) ? cost * 100 : 0); }

double amount(const QJsonValue& value) {
    double v = 0;
    if (value.isDouble()) v = value.toDouble();
    else if (value.isString()) v = value.toString().toDouble();
    // Numbers and numeric strings are read. Other types, non-finite values and negatives become 0.
    return std::isfinite(v) && v > 0 ? v : 0;
}

Totals parseTotals(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    return {amount(o.value(u"inputTokens")), amount(o.value(u"outputTokens")),
            amount(o.value(u"totalTokens")), amount(o.value(u"costTotal")), amount(o.value(u"count"))};
}

QVector<Day> parseDays(const QJsonValue& value) {
    // Keyed by date, so the result is sorted and each date appears once.
    QMap<QDate, Day> byDate;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        const QDate date = parseDate(o.value(u"date"));
        if (!date.isValid()) continue;
        auto it = byDate.find(date);
        if (it == byDate.end()) {
            // New dates past `kMaxDays` are skipped, but dates already present still add up.
            if (byDate.size() >= kMaxDays) continue;
            it = byDate.insert(date, Day{date});
        }
        // Duplicate entries for a date are summed.
        it->totalTokens += amount(o.value(u"totalTokens"));
        it->costTotal += amount(o.value(u"costTotal"));
        it->count += amount(o.value(u"count"));
    }
    return QVector<Day>(byDate.cbegin(), byDate.cend());
}

Dashboard parseDashboard(const QJsonObject& reply) {
    Dashboard d;
    d.today = parseTotals(reply.value(u"today"));
    d.cumulative = parseTotals(reply.value(u"cumulative"));
    d.activity = parseDays(reply.value(u"activity"));
    for (const QJsonValue& v : reply.value(u"trend").toArray()) {
        // The cap counts kept entries; entries with bad dates are skipped without counting.
        if (d.trend.size() >= kMaxTrendEntries) break;
        const QJsonObject o = v.toObject();
        const QDate date = parseDate(o.value(u"date"));
        if (!date.isValid()) continue;
        d.trend.append({date, cleanName(o.value(u"model").toString()), o.value(u"provider").toString(),
                        amount(o.value(u"totalTokens"))});
    }
    for (const QJsonValue& v : reply.value(u"byCategory").toArray()) {
        if (d.byCategory.size() >= kMaxCategories) break;
        const QJsonObject o = v.toObject();
        d.byCategory.append({o.value(u"provider").toString(), cleanName(o.value(u"model").toString()),
                             amount(o.value(u"totalTokens")), amount(o.value(u"costTotal")),
                             amount(o.value(u"costCredits")), amount(o.value(u"count"))});
    }
    return d;
}

Dashboard assembleFallback(const QJsonObject& today, const QJsonObject& period, const QJsonObject& base,
                           bool hasStart) {
    Dashboard d;
    // Without a start, the period totals and activity come from the all-time reply.
    const QJsonObject& source = hasStart ? period : base;
    d.today = parseTotals(today.value(u"totals"));
    d.cumulative = parseTotals(source.value(u"totals"));
    d.activity = parseDays(source.value(u"daily"));
    for (const QJsonValue& v : source.value(u"byModel").toArray()) {
        if (d.byCategory.size() >= kMaxCategories) break;
        const QJsonObject o = v.toObject();
        Category c;
        c.totalTokens = amount(o.value(u"totalTokens"));
        c.costTotal = amount(o.value(u"costTotal"));
        c.count = amount(o.value(u"count"));
        // Zero tokens with a positive cost is taken as a tool; everything else is a model. This
        // path never yields "meeting".
        c.provider = c.totalTokens == 0 && c.costTotal > 0 ? kTool : kLlm;
        c.model = cleanName(o.value(u"model").toString());
        if (c.model.isEmpty()) c.model = QStringLiteral("unknown");
        // `costTotal` times 100, kept to one decimal: 0.12345 gives 12.345, rounded to 12.3.
        c.costCredits = std::round(c.costTotal * 1000) / 10;
        d.byCategory.append(c);
    }
    return d;
}

Range chooseDay(const Range& current, const QDate& d) {
    // A fresh click starts a new range when there is no start or the range is already complete.
    if (!current.start.isValid() || current.end.isValid()) return {d, {}};
    // An earlier second day becomes the start and the old start becomes the end. The same day
    // twice gives a one-day range.
    if (d < current.start) return {d, current.start};
    return {current.start, d};
}

QString shortDate(const QDate& d) { return QStringLiteral("%1/%2").arg(d.month()).arg(d.day()); }

double heatAlpha(int level) {
    static const double alphas[] = {0.18, 0.38, 0.62, 0.88};
    // Levels outside 0–3 give 0.
    return level >= 0 && level <= 3 ? alphas[level] : 0;
}

HeatMap heatMap(const QVector<Day>& activity, const QDate& today) {
    HeatMap map;
    if (!today.isValid()) return map;
    // 364 days back lands on today's weekday, so the map covers 52 weeks plus today's.
    const QDate first = today.addDays(-364);
    const QDate start = first.addDays(1 - first.dayOfWeek());  // back to its Monday
    // If today is a Wednesday, `start` is two days before `first`: 367 days, 53 columns and 371
    // cells, of which the last four are future days.
    const int days = int(start.daysTo(today)) + 1;
    map.columns = (days + 6) / 7;
    map.cells.resize(map.columns * 7);
    for (int i = 0; i < map.cells.size(); ++i) {
        map.cells[i].date = start.addDays(i);
        map.cells[i].future = map.cells[i].date > today;
    }
    // Activity is sorted: find the first day inside the map with a binary search.
    auto it = std::lower_bound(activity.cbegin(), activity.cend(), start,
                               [](const Day& d, const QDate& date) { return d.date < date; });
    double max = 0;
    // Days after today are not placed, because they have no cell in range.
    for (; it != activity.cend() && it->date <= today; ++it) {
        HeatCell& cell = map.cells[int(start.daysTo(it->date))];
        cell.tokens = it->totalTokens;
        cell.count = it->count;
        max = std::max(max, cell.tokens);
    }
    for (HeatCell& cell : map.cells)
        if (cell.tokens > 0 && max > 0) cell.level = std::min(3, int(std::floor(cell.tokens / max * 4)));
    int previousMonth = 0;
    for (int c = 0; c < map.columns; ++c) {
        const int month = map.cells[c * 7].date.month();
        // Column 0 is always labelled; later columns are labelled when their Monday starts a new
        // month.
        if (c == 0 || month != previousMonth) map.monthLabels.append({c, QStringLiteral("%1月").arg(month)});
        previousMonth = month;
    }
    return map;
}

QString heatTooltip(const HeatCell& cell) {
    const QString day = QStringLiteral("%1月%2日：").arg(cell.date.month()).arg(cell.date.day());
    if (cell.tokens <= 0) return day + QStringLiteral("无使用");
    return day + QStringLiteral("%1 token（%2 次）").arg(formatCount(cell.tokens), formatCount(cell.count));
}

QJsonObject weeklyOption(const QVector<Day>& activity) {
    QMap<QDate, double> weeks;
    // Days are grouped under the Monday of their week.
    for (const Day& d : activity) weeks[d.date.addDays(1 - d.date.dayOfWeek())] += d.totalTokens;
    QStringList labels;
    QJsonArray values;
    for (auto it = weeks.cbegin(); it != weeks.cend(); ++it) {
        labels.append(shortDate(it.key()));
        values.append(wan(it.value()));
    }
    QJsonObject option = baseOption(16);
    // The label interval is an eighth of the label count: 20 weeks give 2.
    option.insert(QStringLiteral("xAxis"), categoryAxis(labels, int(labels.size() / 8)));
    option.insert(QStringLiteral("series"),
                  QJsonArray{QJsonObject{
                      {QStringLiteral("type"), QStringLiteral("bar")},
                      {QStringLiteral("name"), QStringLiteral("Token（万）")},
                      {QStringLiteral("data"), values},
                      {QStringLiteral("barMaxWidth"), 10},
                      {QStringLiteral("itemStyle"),
                       QJsonObject{{QStringLiteral("color"), QStringLiteral("#2483F0")},
                                   {QStringLiteral("borderRadius"), QJsonArray{3, 3, 0, 0}}}}}});
    return option;
}

QJsonObject cumulativeOption(const QVector<Day>& activity) {
    QStringList labels;
    QJsonArray values;
    double sum = 0;
    for (const Day& d : activity) {
        // The running sum follows activity order, which `parseDays` makes chronological.
        sum += d.totalTokens;
        labels.append(d.date.toString(QStringLiteral("MM/dd")));
        values.append(wan(sum));
    }
    QJsonObject option = baseOption(16);
    QJsonObject x = categoryAxis(labels, int(labels.size() / 8));
    x.insert(QStringLiteral("boundaryGap"), false);
    option.insert(QStringLiteral("xAxis"), x);
    option.insert(QStringLiteral("series"),
                  QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("line")},
                                         {QStringLiteral("name"), QStringLiteral("累计 Token（万）")},
                                         {QStringLiteral("data"), values},
                                         {QStringLiteral("smooth"), true},
                                         {QStringLiteral("showSymbol"), false},
                                         {QStringLiteral("itemStyle"), QJsonObject{{QStringLiteral("color"), QStringLiteral("#2483F0")}}},
                                         {QStringLiteral("areaStyle"), QJsonObject{{QStringLiteral("opacity"), 0.15}}}}});
    return option;
}

bool hasTrend(const QVector<TrendEntry>& trend) {
    return std::any_of(trend.cbegin(), trend.cend(),
                       [](const TrendEntry& e) { return isModelProvider(e.provider); });
}

QJsonObject trendOption(const QVector<TrendEntry>& trend, const QDate& today, int days) {
    // Returns an empty object when no entry has a model provider. Model entries that all lie
    // outside the window still give an option with no series.
    if (!today.isValid() || days <= 0 || !hasTrend(trend)) return {};
    // The window ends on today: 7 days gives today minus 6.
    const QDate first = today.addDays(1 - days);
    QHash<QString, QVector<double>> perModel;
    QHash<QString, double> sums;
    for (const TrendEntry& e : trend) {
        if (!isModelProvider(e.provider) || e.date < first || e.date > today) continue;
        const QString model = e.model.isEmpty() ? QStringLiteral("unknown") : e.model;
        auto it = perModel.find(model);
        if (it == perModel.end()) it = perModel.insert(model, QVector<double>(days, 0));
        (*it)[int(first.daysTo(e.date))] += e.totalTokens;
        sums[model] += e.totalTokens;
    }
    QStringList models = perModel.keys();
    // Largest total first; ties are ordered by name, so the order is stable across reloads.
    std::sort(models.begin(), models.end(), [&](const QString& a, const QString& b) {
        return sums.value(a) != sums.value(b) ? sums.value(a) > sums.value(b) : a < b;
    });
    QVector<QPair<QString, QVector<double>>> lines;
    QVector<double> others(days, 0);
    bool hasOthers = false;
    for (int i = 0; i < models.size(); ++i) {
        // The six biggest models get their own line; the rest are summed day by day into "其他".
        if (i < 6) {
            lines.append({models[i], perModel.value(models[i])});
            continue;
        }
        const QVector<double>& v = perModel.value(models[i]);
        for (int d = 0; d < days; ++d) others[d] += v[d];
        hasOthers = true;
    }
    if (hasOthers) lines.append({QStringLiteral("其他"), others});

    QStringList labels;
    for (int d = 0; d < days; ++d) labels.append(shortDate(first.addDays(d)));
    QJsonArray series;
    QStringList names;
    for (const auto& [name, values] : lines) {
        QJsonArray data;
        for (double v : values) data.append(wan(v));
        QJsonObject s{{QStringLiteral("type"), QStringLiteral("line")}, {QStringLiteral("name"), name},
                      {QStringLiteral("data"), data},          {QStringLiteral("smooth"), true}};
        // Short windows show point markers; long windows hide them.
        if (days <= 7)
            s.insert(QStringLiteral("symbolSize"), 5);
        else
            s.insert(QStringLiteral("showSymbol"), false);
        series.append(s);
        names.append(name);
    }
    QJsonObject option = baseOption(28);
    // Passing −1 leaves every date label without an interval setting.
    QJsonObject x = categoryAxis(labels, -1);
    x.insert(QStringLiteral("boundaryGap"), false);
    option.insert(QStringLiteral("xAxis"), x);
    option.insert(QStringLiteral("legend"), QJsonObject{{QStringLiteral("top"), 0},
                                                       {QStringLiteral("data"), QJsonArray::fromStringList(names)}});
    option.insert(QStringLiteral("series"), series);
    return option;
}

QVector<BreakdownRow> breakdown(const QVector<Category>& categories) {
    QVector<BreakdownRow> rows;
    BreakdownRow llm{kLlm, QStringLiteral("对话/任务")};
    bool hasLlm = false;
    for (const Category& c : categories) {
        // All model entries merge into one row.
        if (isModelProvider(c.provider)) {
            hasLlm = true;
            llm.count += c.count;
            llm.totalTokens += c.totalTokens;
            llm.costCredits += c.costCredits;
        } else if (c.provider == kTool) {
            rows.append({kTool, c.model, c.count, c.totalTokens, c.costCredits});
        } else {
            rows.append({kMeeting, c.model.isEmpty() ? QStringLiteral("会议转录") : c.model, c.count,
                         c.totalTokens, c.costCredits});
        }
    }
    // Prepended before the stable sort, so the merged row stays ahead of any row with equal
    // credits.
    if (hasLlm) rows.prepend(llm);
    // Rows are ordered by credits, largest first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const BreakdownRow& a, const BreakdownRow& b) { return a.costCredits > b.costCredits; });
    return rows;
}

}  // namespace lumova::usage
