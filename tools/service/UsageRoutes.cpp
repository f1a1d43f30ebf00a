// Usage statistics: a deterministic history per user (about thirteen months, with idle days),
// answered as the dashboard and as the simpler usage summary.
#include "Router.h"
#include "ServiceState.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDate>
#include <QJsonArray>
#include <QMap>
#include <QRandomGenerator>
#include <QTime>

#include <cmath>

namespace lumova::service {

namespace {

// Days of history before today that queries can reach; earlier start dates are raised to today
// minus 400 days.
constexpr int kHistoryDays = 400;

// A model's share of requests, token size and price that usageOn scales; entries with tokensPer 0
// are billed per call.
struct Model {
    const char* name;
    const char* provider;
    double weight;      // share of the day's requests
    double tokensPer;   // tokens per request (0: billed per call)
    double pricePer1k;  // money units per 1,000 tokens, or per call
};

const Model kModels[] = {
    {"lumo-pro", "llm", 0.30, 21000, 0.00016},  {"lumo-flash", "llm", 0.24, 9000, 0.00004},
    {"deep-reason", "llm", 0.12, 42000, 0.00032}, {"coder-large", "llm", 0.10, 30000, 0.0002},
    {"vision-x", "llm", 0.07, 16000, 0.00024},   {"long-context", "llm", 0.05, 88000, 0.00012},
    {"mini-chat", "llm", 0.04, 3500, 0.00002},   {"web_search", "tool", 0.30, 0, 0.001},
    {"image_gen", "tool", 0.06, 0, 0.004},       {"meeting-asr", "meeting", 0.03, 0, 0.005},
};

// Sums of tokens, cost and request count; add() folds per-model usage into day, range and category
// totals.
struct Usage {
    double input = 0, output = 0, total = 0, cost = 0, count = 0;
    void add(const Usage& o) {
        input += o.input;
        output += o.output;
        total += o.total;
        cost += o.cost;
        count += o.count;
    }
    QJsonObject totals() const {
        return {{QStringLiteral("inputTokens"), input}, {QStringLiteral("outputTokens"), output},
                {QStringLiteral("totalTokens"), total}, {QStringLiteral("costTotal"), cost},
                {QStringLiteral("count"), count}};
    }
};

// One user's use of one model on one day; the same every time it is asked for.
Usage usageOn(const QString& userId, const QDate& day, const Model& model, const QDate& today) {
    // Seed: the first four bytes of the SHA-1 of the user id followed by the ISO date, shared by
    // every model on that day.
    const QByteArray key = (userId + day.toString(Qt::ISODate)).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    quint32 seed = 0;
    memcpy(&seed, digest.constData(), sizeof seed);
    QRandomGenerator dayRng(seed);
    // Idle days: most weekends and some weekdays.
    const bool weekend = day.dayOfWeek() >= 6;
    // The idle check and the intensity come from the day's generator before any model, so an idle
    // day is idle for all models: 55% odds on Saturday and Sunday, 12% on other days.
    if (dayRng.generateDouble() < (weekend ? 0.55 : 0.12)) return {};
    const double intensity = 0.4 + dayRng.generateDouble() * 1.6;
    // Each model then draws from its own generator, seeded with the day seed mixed with a hash of
    // the model name.
    QRandomGenerator rng(seed ^ quint32(qHash(QByteArray(model.name))));
    // Example: weight 0.30, intensity 1.0 and a draw of 0.5 give floor(60 × 1.0 × 0.30 × 1.0) = 18
    // requests.
    double requests = std::floor(60 * intensity * model.weight * (0.5 + rng.generateDouble()));
    // Today counts only the part of the day gone by: at noon those 18 become 9.
    if (day == today) requests = std::floor(requests * QTime::currentTime().msecsSinceStartOfDay() / 86400000.0);
    if (requests <= 0) return {};
    Usage u;
    u.count = requests;
    if (model.tokensPer > 0) {
        // Tokens vary ±30% around requests × tokensPer, and 72-88% of them are input; per-call
        // entries get a cost but zero tokens.
        u.total = std::round(requests * model.tokensPer * (0.7 + rng.generateDouble() * 0.6));
        u.input = std::round(u.total * (0.72 + rng.generateDouble() * 0.16));
        u.output = u.total - u.input;
        u.cost = u.total / 1000.0 * model.pricePer1k;
    } else {
        u.cost = requests * model.pricePer1k;
    }
    // Costs are rounded to five decimals.
    u.cost = std::round(u.cost * 100000) / 100000;
    return u;
}

struct Query {
    QDate start, end;
    QString error;
};

// Reads optional start and end as yyyy-MM-dd; a malformed value sets the error, but the other date
// is still read. Missing, invalid or out-of-range dates fall back to today minus 400 days and
// today. A start after the end leaves the range empty.
Query readQuery(const Call& call, const QDate& today) {
    Query q;
    const QDate first = today.addDays(-kHistoryDays);
    for (auto [key, slot] : {std::pair{"start", &q.start}, std::pair{"end", &q.end}}) {
        const QString text = call.query(key);
        if (text.isEmpty()) continue;
        *slot = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!slot->isValid()) q.error = QStringLiteral("日期格式错误");
    }
    if (!q.start.isValid() || q.start < first) q.start = first;
    if (!q.end.isValid() || q.end > today) q.end = today;
    return q;
}

}  // namespace

void addUsageRoutes(Router& router, ServiceState& state) {
    router.add("GET", "/api/user/me/usage/dashboard", Access::User, [&state](Call& call) {
        // The date is read once, so the today totals and the range loop agree even across
        // midnight.
        const QDate today = QDate::currentDate();
        const Query q = readQuery(call, today);
        if (!q.error.isEmpty()) return call.fail(400, q.error);
        Usage todayTotals, cumulative;
        QJsonArray activity, trend;
        QMap<QString, std::pair<const Model*, Usage>> categories;
        // Token models are added even when idle (all zeros); per-call entries only when they cost
        // something, which for them means any requests.
        for (const Model& m : kModels) {
            const Usage u = usageOn(call.userId, today, m, today);
            if (m.tokensPer > 0 || u.cost > 0) todayTotals.add(u);
        }
        for (QDate d = q.start; d <= q.end; d = d.addDays(1)) {
            Usage day;
            for (const Model& m : kModels) {
                const Usage u = usageOn(call.userId, d, m, today);
                if (u.count <= 0) continue;
                day.add(u);
                // Keyed by model name, so byCategory comes out in alphabetical model order; the
                // pointer keeps the model's provider for the output.
                auto& slot = categories[QString::fromLatin1(m.name)];
                slot.first = &m;
                slot.second.add(u);
                // Trend points cover token models and tools; the meeting entry adds only to totals
                // and categories.
                if (m.tokensPer > 0 || QLatin1String(m.provider) == QLatin1String("tool"))
                    trend.append(QJsonObject{{QStringLiteral("date"), d.toString(Qt::ISODate)},
                                             {QStringLiteral("model"), QLatin1String(m.name)},
                                             {QStringLiteral("provider"), QLatin1String(m.provider)},
                                             {QStringLiteral("totalTokens"), u.total}});
            }
            // Idle days add zero to cumulative and produce no activity point.
            cumulative.add(day);
            if (day.count > 0)
                activity.append(QJsonObject{{QStringLiteral("date"), d.toString(Qt::ISODate)},
                                            {QStringLiteral("totalTokens"), day.total},
                                            {QStringLiteral("costTotal"), day.cost},
                                            {QStringLiteral("count"), day.count}});
        }
        QJsonArray byCategory;
        for (auto it = categories.cbegin(); it != categories.cend(); ++it) {
            const Usage& u = it->second;
            // costCredits is cost times 100 rounded to one decimal: 0.01234 gives round(12.34)/10
            // = 1.2.
            byCategory.append(QJsonObject{{QStringLiteral("provider"), QLatin1String(it->first->provider)},
                                          {QStringLiteral("model"), it.key()},
                                          {QStringLiteral("totalTokens"), u.total},
                                          {QStringLiteral("costTotal"), u.cost},
                                          {QStringLiteral("costCredits"), std::round(u.cost * 1000) / 10},
                                          {QStringLiteral("count"), u.count}});
        }
        call.reply(200, QJsonObject{{QStringLiteral("today"), todayTotals.totals()},
                                    {QStringLiteral("cumulative"), cumulative.totals()},
                                    {QStringLiteral("activity"), activity},
                                    {QStringLiteral("trend"), trend},
                                    {QStringLiteral("byCategory"), byCategory}});
    });

    // Same per-day walk as the dashboard, without today totals or trend; "model" limits it to one
    // model name, and an unknown name gives zero totals and empty lists.
    router.add("GET", "/api/user/me/usage", Access::User, [&state](Call& call) {
        const QDate today = QDate::currentDate();
        const Query q = readQuery(call, today);
        if (!q.error.isEmpty()) return call.fail(400, q.error);
        const QString onlyModel = call.query("model");
        Usage totals;
        QJsonArray daily;
        QMap<QString, Usage> byModel;
        for (QDate d = q.start; d <= q.end; d = d.addDays(1)) {
            Usage day;
            for (const Model& m : kModels) {
                if (!onlyModel.isEmpty() && onlyModel != QLatin1String(m.name)) continue;
                const Usage u = usageOn(call.userId, d, m, today);
                if (u.count <= 0) continue;
                day.add(u);
                // Each model's range total; the QMap orders the output by name.
                byModel[QString::fromLatin1(m.name)].add(u);
            }
            totals.add(day);
            if (day.count > 0)
                daily.append(QJsonObject{{QStringLiteral("date"), d.toString(Qt::ISODate)},
                                         {QStringLiteral("totalTokens"), day.total},
                                         {QStringLiteral("costTotal"), day.cost},
                                         {QStringLiteral("count"), day.count}});
        }
        QJsonArray models;
        for (auto it = byModel.cbegin(); it != byModel.cend(); ++it)
            models.append(QJsonObject{{QStringLiteral("model"), it.key()},
                                      {QStringLiteral("totalTokens"), it->total},
                                      {QStringLiteral("costTotal"), it->cost},
                                      {QStringLiteral("count"), it->count}});
        call.reply(200, QJsonObject{{QStringLiteral("totals"), totals.totals()},
                                    {QStringLiteral("daily"), daily},
                                    {QStringLiteral("byModel"), models}});
    });

    // The information links of the about tab, and the pages they lead to.
    router.add("GET", "/api/about-links", Access::Public, [&state](Call& call) {
        // Each link's id and sort are its 1-based position in this list; every url is the
        // service's base URL followed by the path.
        static const std::pair<const char*, const char*> links[] = {
            {"更新日志", "/docs/changelog"}, {"特色功能介绍", "/docs/features"},
            {"最佳实践", "/docs/best-practices"}, {"获取最新客户端", "/download"},
            {"用户协议", "/docs/terms"}, {"隐私政策", "/docs/privacy"}, {"开源组件声明", "/docs/oss"},
        };
        QJsonArray list;
        int id = 1;
        for (const auto& [label, path] : links) {
            list.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("label"), QString::fromUtf8(label)},
                                    {QStringLiteral("url"), state.baseUrl() + QLatin1String(path)},
                                    {QStringLiteral("sort"), id}});
            ++id;
        }
        call.reply(200, list);
    });
    // Answers each linked path with a minimal HTML page whose paragraph is the matched path, such
    // as "docs/terms" or "download"; after "docs/" the pattern allows only lowercase letters and
    // hyphens.
    router.add("GET", "/(docs/[a-z-]{1,40}|download)", Access::Public, [](Call& call) {
        const std::string page = call.args.value(0).toStdString();
        call.res.set_content("<!doctype html><meta charset=\"utf-8\"><title>Lumova</title>"
                             "<h1>Lumova</h1><p>" + page + "</p>",
                             "text/html; charset=utf-8");
    });
}

}  // namespace lumova::service
