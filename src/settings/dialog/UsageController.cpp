/*
 * Drives the usage tab. It keeps the selected period (a chip or a custom range), requests the
 * dashboard for it, and holds every display value derived from the last reply. Each load bumps
 * `m_generation` and every reply checks it, so only the latest selection's answer is applied. When
 * the dashboard request fails or does not answer with an object, `fallback` issues two usage
 * requests and assembles a dashboard from them. `apply` then recomputes the heat map and chart
 * options, and `fail` reports an error only while no figures are shown. The calendar helpers build
 * the range picker's month grid from `m_calendarMonth` and the custom range.
 */
#include "UsageController.h"

#include "core/ApiClient.h"
#include "core/Clock.h"

#include <QDateTime>
#include <memory>

namespace lumova {

namespace {
QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// One summary card as a map for QML. `hint` is an empty string when not given.
QVariantMap card(const QString& label, const QString& value, bool highlight, const QString& hint = {}) {
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value},
            {QStringLiteral("highlight"), highlight}, {QStringLiteral("hint"), hint}};
}

const QString kInputHint = QStringLiteral("含系统提示+工具定义+历史上下文，缓存命中按低价计费");
}  // namespace

const QStringList& UsageController::chips() {
    static const QStringList list{QStringLiteral("all"), QStringLiteral("7d"), QStringLiteral("30d"),
                                  QStringLiteral("year")};
    return list;
}

UsageController::UsageController(ApiClient* api, Clock* clock, QObject* parent)
    : QObject(parent), m_api(api), m_clock(clock) {
    registerInstance(this);
}

UsageController::~UsageController() { unregisterInstance(this); }

QDate UsageController::today() const {
    // The clock's milliseconds are turned into a local date; without a clock, the system date is
    // used.
    return m_clock ? QDateTime::fromMSecsSinceEpoch(m_clock->nowMs()).date() : QDate::currentDate();
}

UsageController::Period UsageController::period() const {
    const QDate t = today();
    // A custom range wins over the chip whenever either of its ends is set.
    if (hasCustomRange()) return {m_custom.start, m_custom.end};
    // Seven days including today: today minus 6 through today. The "30d" chip is 30 days the same
    // way.
    if (m_chip == u"7d") return {t.addDays(-6), t};
    if (m_chip == u"30d") return {t.addDays(-29), t};
    if (m_chip == u"year") return {QDate(t.year(), 1, 1), t};
    // Chip "all" gives two invalid dates, which means no query at all.
    return {};
}

QString UsageController::usagePath(const QString& base, const QDate& start, const QDate& end) {
    QStringList members;
    if (start.isValid()) members.append(QStringLiteral("start=") + iso(start));
    if (end.isValid()) members.append(QStringLiteral("end=") + iso(end));
    // Only valid dates are added. A start alone gives `base?start=…`, and neither gives `base`
    // unchanged.
    return members.isEmpty() ? base : base + u'?' + members.join(u'&');
}

QString UsageController::query() const {
    const Period p = period();
    // An empty base leaves only the query part, or "" for all time.
    return usagePath(QString(), p.start, p.end);
}

void UsageController::open() {
    // Resets the selection without emitting `calendarChanged`.
    m_chip = QStringLiteral("all");
    m_custom = {};
    emit selectionChanged();
    load();
}

void UsageController::refresh() { load(); }

void UsageController::selectChip(const QString& chip) {
    // An unknown chip is ignored. Reselecting the current chip still reloads.
    if (!chips().contains(chip)) return;
    m_chip = chip;
    m_custom = {};
    emit selectionChanged();
    emit calendarChanged();
    load();
}

void UsageController::setCustom(const usage::Range& range) {
    m_custom = range;
    // Two empty dates act like "全部"; any other range puts the chips on "全部" too.
    m_chip = QStringLiteral("all");
    // Every range change reloads, including the empty range set by `clearCustomRange`.
    emit selectionChanged();
    emit calendarChanged();
    load();
}

void UsageController::clearCustomRange() { setCustom({}); }

void UsageController::chooseDay(const QString& isoDate) {
    const QDate d = QDate::fromString(isoDate, QStringLiteral("yyyy-MM-dd"));
    // Invalid text and days after today are rejected. `usage::chooseDay` decides whether the day
    // starts a new range or closes the open one.
    if (!d.isValid() || d > today()) return;
    setCustom(usage::chooseDay(m_custom, d));
}

void UsageController::openCalendar() {
    // The calendar opens on the month of the range's start, otherwise on the current month.
    const QDate from = m_custom.start.isValid() ? m_custom.start : today();
    m_calendarMonth = QDate(from.year(), from.month(), 1);
    emit calendarChanged();
}

void UsageController::showMonth(int delta) {
    // Called before the calendar was opened, it first picks the start month, then moves by `delta`
    // (negative moves back).
    if (!m_calendarMonth.isValid()) openCalendar();
    m_calendarMonth = m_calendarMonth.addMonths(delta);
    emit calendarChanged();
}

QString UsageController::rangeText() const {
    if (m_custom.start.isValid() && m_custom.end.isValid())
        return usage::shortDate(m_custom.start) + QStringLiteral(" - ") + usage::shortDate(m_custom.end);
    if (m_custom.start.isValid()) return usage::shortDate(m_custom.start) + QStringLiteral(" - 选结束日");
    return QStringLiteral("自定义区间");
}

QString UsageController::calendarTitle() const {
    const QDate m = m_calendarMonth.isValid() ? m_calendarMonth : today();
    return QStringLiteral("%1 年 %2 月").arg(m.year()).arg(m.month());
}

QVariantList UsageController::calendarDays() const {
    const QDate t = today();
    const QDate month = m_calendarMonth.isValid() ? m_calendarMonth : QDate(t.year(), t.month(), 1);
    // `dayOfWeek` is 1 for Monday. For a month whose first day is a Wednesday (3), the grid starts
    // two days earlier.
    const QDate first = month.addDays(1 - month.dayOfWeek());  // Monday of the first row
    QVariantList days;
    for (int i = 0; i < 42; ++i) {
        const QDate d = first.addDays(i);
        // From index 35 on, cells stop at the first day outside the month. A month that fills five
        // rows gives 35 cells; a sixth row holds only the month's remaining days.
        if (i >= 35 && d.month() != month.month()) break;  // no empty sixth row
        // Both range ends are marked as selected; days strictly between them get `between`, and
        // only when both ends are set.
        const bool selected = d == m_custom.start || d == m_custom.end;
        const bool between = m_custom.start.isValid() && m_custom.end.isValid() && d > m_custom.start &&
                             d < m_custom.end;
        days.append(QVariantMap{{QStringLiteral("date"), iso(d)},
                                {QStringLiteral("day"), d.day()},
                                {QStringLiteral("inMonth"), d.month() == month.month()},
                                {QStringLiteral("future"), d > t},
                                {QStringLiteral("selected"), selected},
                                {QStringLiteral("between"), between},
                                {QStringLiteral("today"), d == t}});
    }
    return days;
}

QString UsageController::calendarFooter() const {
    if (m_custom.start.isValid() && m_custom.end.isValid())
        return iso(m_custom.start) + QStringLiteral(" ~ ") + iso(m_custom.end);
    if (m_custom.start.isValid()) return QStringLiteral("请选择结束日期");
    return QStringLiteral("点击选择开始日期");
}

void UsageController::setActivityView(const QString& view) {
    // Only "daily", "weekly" and "cumulative" are accepted. All three charts are already built, so
    // no reload is needed.
    if ((view != u"daily" && view != u"weekly" && view != u"cumulative") || view == m_activityView) return;
    m_activityView = view;
    emit viewChanged();
}

void UsageController::setTrendDays(int days) {
    // Only 7 or 30 days are accepted. The trend is rebuilt from the stored reply without a
    // request.
    if ((days != 7 && days != 30) || days == m_trendDays) return;
    m_trendDays = days;
    emit viewChanged();
    rebuildTrend();
}

void UsageController::rebuildTrend() {
    m_trend = usage::trendOption(m_data.trend, today(), m_trendDays);
    emit trendChanged();
}

void UsageController::load() {
    // Bumping the generation makes every reply of an earlier load, including its fallback
    // requests, drop itself.
    const quint64 generation = ++m_generation;
    m_loading = true;
    emit stateChanged();
    // Without a client the load fails at once. The generation still matches, so the error shows
    // unless figures are already on screen.
    if (!m_api) return fail(generation, ApiError{0, QStringLiteral("加载失败")});
    // The period is captured here, so the fallback asks for the same period even if the selection
    // changes meanwhile.
    const Period p = period();
    m_api->get(usagePath(QStringLiteral("/api/user/me/usage/dashboard"), p.start, p.end), this,
               [this, generation, p](JsonResult result) {
                   if (generation != m_generation) return;
                   if (result.ok() && result.value().isObject())
                       return apply(generation, usage::parseDashboard(result.value().toObject()));
                   // Any failed reply, or one that is not an object, goes to the fallback.
                   fallback(generation, p);
               });
}

void UsageController::fallback(quint64 generation, Period p) {
    // State shared by both callbacks through a shared pointer, so it lives until the last of them
    // runs.
    struct Parts {
        QJsonObject today, period, base;
        // Two replies are awaited. The result is applied only after both have answered.
        int pending = 2;
        bool failed = false;
        ApiError error;
    };
    auto parts = std::make_shared<Parts>();
    const bool hasStart = p.start.isValid();
    auto done = [this, generation, parts, hasStart] {
        // The count is decremented before the generation is checked, so it stays correct. A stale
        // load stops here without touching the state.
        if (--parts->pending > 0 || generation != m_generation) return;
        if (parts->failed) return fail(generation, parts->error);
        apply(generation, usage::assembleFallback(parts->today, parts->period, parts->base, hasStart));
    };
    // Builds a callback that stores its reply in one slot. Only the first error is kept.
    auto take = [parts, done](QJsonObject* slot) {
        return [parts, done, slot](JsonResult result) {
            if (result.ok())
                *slot = result.value().toObject();
            else if (!parts->failed) {
                parts->failed = true;
                parts->error = result.error();
            }
            done();
        };
    };
    const QString path = QStringLiteral("/api/user/me/usage");
    // Today's totals: start today, no end.
    m_api->get(usagePath(path, today(), {}), this, take(&parts->today));
    // With a start, the selected period is requested; for all time, one request runs from a fixed
    // early start date.
    if (hasStart)
        m_api->get(usagePath(path, p.start, p.end), this, take(&parts->period));
    else
        m_api->get(usagePath(path, QDate(2000, 1, 1), {}), this, take(&parts->base));
}

// Bumping the generation drops any reply still on its way.
void UsageController::showDashboard(usage::Dashboard data) { apply(++m_generation, std::move(data)); }

void UsageController::apply(quint64 generation, usage::Dashboard data) {
    if (generation != m_generation) return;
    m_data = std::move(data);
    const QDate t = today();
    // Each reply recomputes all derived views; only the trend depends on `m_trendDays` and is
    // rebuilt last.
    m_heat = usage::heatMap(m_data.activity, t);
    m_weekly = usage::weeklyOption(m_data.activity);
    m_cumulative = usage::cumulativeOption(m_data.activity);
    m_showTrend = usage::hasTrend(m_data.trend);
    // Once set, nothing in this class clears it.
    m_hasData = true;
    m_loading = false;
    m_error.clear();
    emit stateChanged();
    emit dataChanged();
    emit heatMapChanged();
    rebuildTrend();
}

void UsageController::fail(quint64 generation, const ApiError& error) {
    if (generation != m_generation) return;
    // A stale failure is ignored, like a stale success.
    m_loading = false;
    // With data on screen the earlier figures stay and no error shows.
    m_error = m_hasData ? QString() : (error.message.isEmpty() ? QStringLiteral("加载失败") : error.message);
    emit stateChanged();
}

QVariantList UsageController::todayCards() const {
    const usage::Totals& t = m_data.today;
    // Tokens are shown in 万; cost goes through `formatCostCredits`, which multiplies it by 100.
    return {card(QStringLiteral("消耗 Token"), usage::formatWan(t.totalTokens), true),
            card(QStringLiteral("输入 Token"), usage::formatWan(t.inputTokens), false, kInputHint),
            card(QStringLiteral("输出 Token"), usage::formatWan(t.outputTokens), false),
            card(QStringLiteral("积分消耗"), usage::formatCostCredits(t.costTotal), false),
            card(QStringLiteral("请求次数"), usage::formatCount(t.count), false)};
}

QVariantList UsageController::periodCards() const {
    const usage::Totals& t = m_data.cumulative;
    return {card(QStringLiteral("累计 Token"), usage::formatWan(t.totalTokens), true),
            card(QStringLiteral("输入 Token"), usage::formatWan(t.inputTokens), false, kInputHint),
            card(QStringLiteral("输出 Token"), usage::formatWan(t.outputTokens), false),
            card(QStringLiteral("累计积分"), usage::formatCostCredits(t.costTotal), false),
            card(QStringLiteral("累计请求"), usage::formatCount(t.count), false)};
}

// Only the merged "llm" row shows tokens; the other rows show a dash.
QVariantList UsageController::breakdownRows() const {
    QVariantList rows;
    for (const usage::BreakdownRow& r : usage::breakdown(m_data.byCategory))
        rows.append(QVariantMap{{QStringLiteral("kind"), r.kind},
                                {QStringLiteral("label"), r.label},
                                {QStringLiteral("count"), usage::formatCount(r.count)},
                                {QStringLiteral("tokens"), r.kind == u"llm" ? usage::formatWan(r.totalTokens)
                                                                            : QStringLiteral("—")},
                                {QStringLiteral("credits"), usage::formatCredits(r.costCredits)}});
    return rows;
}

}  // namespace lumova
