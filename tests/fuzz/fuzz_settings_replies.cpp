// libFuzzer target: the service replies the usage tab reads (the dashboard and the usage summaries
// of its fallback) never crash, stay within their caps, and everything drawn from them (heat map,
// chart options, breakdown rows, number texts) is built without fault.
#include "FuzzSupport.h"
#include "settings/dialog/UsageStats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumova::usage;
    const QJsonDocument doc = QJsonDocument::fromJson(lumova::fuzz::bytes(data, size).toByteArray());
    const QJsonObject o = doc.object();
    const Dashboard d = parseDashboard(o);
    if (d.activity.size() > kMaxDays || d.trend.size() > kMaxTrendEntries || d.byCategory.size() > kMaxCategories)
        std::abort();
    for (const Day& day : d.activity)
        if (!(day.totalTokens >= 0) || !(day.costTotal >= 0) || !(day.count >= 0)) std::abort();
    const QDate today(2026, 12, 13);
    const HeatMap map = heatMap(d.activity, today);
    if (map.cells.size() != map.columns * 7) std::abort();
    for (const HeatCell& c : map.cells) {
        if (c.level < -1 || c.level > 3) std::abort();
        (void)heatTooltip(c);
    }
    (void)weeklyOption(d.activity);
    (void)cumulativeOption(d.activity);
    (void)trendOption(d.trend, today, 7);
    (void)trendOption(d.trend, today, 30);
    for (const BreakdownRow& r : breakdown(d.byCategory)) {
        (void)formatCount(r.count);
        (void)formatWan(r.totalTokens);
        (void)formatCredits(r.costCredits);
    }
    (void)formatCostCredits(d.today.costTotal);
    const Dashboard f = assembleFallback(o, o, o, size % 2 == 0);
    if (f.byCategory.size() > kMaxCategories) std::abort();
    return 0;
}
