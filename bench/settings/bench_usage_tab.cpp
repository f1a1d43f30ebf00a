// The usage tab of the settings dialog, software rendering, with a year of daily data.
//
//   a) data to drawn: the dashboard (365 days, 7 models' trend, 10 categories) is handed to the
//      controller and the next frame is drawn (grabWindow: polish, sync, software render); the
//      median and worst of 30 runs, for the daily view (heat map, trend chart, table) and for
//      the weekly and cumulative charts;
//   b) switching periods: each switch applies that period's data and draws one frame;
//   c) growth: reading a dashboard of n and 2n days (the hostile-reply path) and building the
//      heat map and chart options from it.
//
// Usage: bench_usage_tab
#include "FakeClock.h"
#include "core/KeyValueStore.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"
#include "settings/dialog/UsageController.h"
#include "settings/dialog/UsageStats.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

// Static imports of the QML plugins linked into the binary, so the inline component's import of
// the settings dialog module, and of the modules it uses, can resolve.
Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChartsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Settings_DialogPlugin)

using namespace lumova;

namespace {

// Builds a dashboard reply covering the `days` days up to and including today, oldest first.
// Sundays get no activity or trend rows, so a 365-day span has about six active days in seven.
// Trend rows, seven per active day, come only from the most recent 400 days, so past that only the
// activity array grows; the categories and totals are the same whatever `days` is.
QJsonObject dashboardJson(const QDate& today, int days) {
    static const char* models[] = {"lumo-pro", "lumo-flash", "deep-reason", "coder-large", "vision-x", "long-context", "mini-chat"};
    QJsonArray activity, trend, categories;
    for (int i = days - 1; i >= 0; --i) {
        const QDate d = today.addDays(-i);
        if (d.dayOfWeek() == 7) continue;  // idle Sundays
        // Varied but repeatable volume: today (i = 0) gets 50000 tokens and yesterday (i = 1) gets
        // 57919, and the modulo keeps every day between 50000 and 949999. The cost is the token
        // count per million, and the count runs from 20 to 69.
        const double tokens = 50000 + (i * 7919) % 900000;
        activity.append(QJsonObject{{"date", d.toString(Qt::ISODate)}, {"totalTokens", tokens},
                                    {"costTotal", tokens / 1e6}, {"count", 20 + i % 50}});
        if (i < 400)
            for (int m = 0; m < 7; ++m)
                trend.append(QJsonObject{{"date", d.toString(Qt::ISODate)}, {"model", models[m]}, {"provider", "llm"},
                                         {"totalTokens", tokens / (m + 2)}});
    }
    for (int m = 0; m < 7; ++m)
        categories.append(QJsonObject{{"provider", "llm"}, {"model", models[m]}, {"totalTokens", 1e7 / (m + 1)},
                                      {"costTotal", 10.0 / (m + 1)}, {"costCredits", 1000.0 / (m + 1)}, {"count", 500}});
    // The tool and meeting rows carry no token total, so the category list mixes rows with and
    // without tokens.
    categories.append(QJsonObject{{"provider", "tool"}, {"model", "web_search"}, {"costTotal", 3}, {"costCredits", 300}, {"count", 300}});
    categories.append(QJsonObject{{"provider", "meeting"}, {"model", ""}, {"costTotal", 1}, {"costCredits", 100}, {"count", 20}});
    // The same totals serve as both today's and the cumulative figures.
    const QJsonObject totals{{"inputTokens", 8e6}, {"outputTokens", 2e6}, {"totalTokens", 1e7}, {"costTotal", 12.5}, {"count", 9000}};
    return {{"today", totals}, {"cumulative", totals}, {"activity", activity}, {"trend", trend}, {"byCategory", categories}};
}

struct Stats {
    double median = 0, worst = 0;
};
// Sorts its own copy. The median is the upper middle element for an even count (index 15 of 30)
// and the worst is the largest. Expects at least one sample; every caller gives five or more.
Stats stats(QVector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.last()};
}

// Pending events such as property changes and polish requests are handled first, then grabWindow
// syncs and renders the scene; the whole frame is returned in milliseconds.
double frame(QQuickView& view) {
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents();
    view.grabWindow();
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // The fake clock starts at the real current time, and the controller's today() is read from
    // it, so the generated dates line up with the tab's idea of today.
    lumova::test::FakeClock clock(QDateTime::currentMSecsSinceEpoch());
    KeyValueStore kv{QString()};
    // Fixed light appearance and light theme, so every run draws the same colours.
    FixedAppearance appearance(false);
    ThemeStore theme(&kv, &appearance);
    theme.applyThemeMode("light");
    // No API client: the benchmark feeds dashboards straight in through showDashboard.
    UsageController usage(nullptr, &clock);
    const QDate today = usage.today();
    const QJsonObject year = dashboardJson(today, 365);

    QQuickView view;
    // Lets the engine find the statically imported modules under the qrc prefix.
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 900);
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport Lumova.Settings.Dialog\nUsageTab {}", QUrl());
    auto* tab = qobject_cast<QQuickItem*>(component.create());
    // Without the tab there is nothing to measure, so the component's errors are printed and the
    // program exits with status 1.
    if (!tab) {
        std::fprintf(stderr, "UsageTab failed: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    tab->setParentItem(view.contentItem());
    // Sized by hand because it is parented to the content item rather than set as the view's root
    // object, so SizeRootObjectToView does not resize it.
    tab->setSize(QSizeF(1000, 900));
    view.show();
    // An untimed first frame, so the initial scene setup does not count toward any result.
    frame(view);

    std::printf("a) data to drawn, a year of days (%lld active), 30 runs\n",
                qlonglong(year.value("activity").toArray().size()));
    // For each view, 30 samples. The tab is emptied and drawn untimed, then the timed part parses
    // the year's JSON, hands it to the controller and renders one frame, so parsing is part of
    // every sample.
    for (const char* activityView : {"daily", "weekly", "cumulative"}) {
        usage.setActivityView(QString::fromLatin1(activityView));
        QVector<double> times;
        for (int i = 0; i < 30; ++i) {
            usage.showDashboard({});  // an empty tab first, so each run draws everything anew
            frame(view);
            QElapsedTimer t;
            t.start();
            usage.showDashboard(usage::parseDashboard(year));
            view.grabWindow();
            times << t.nsecsElapsed() / 1e6;
        }
        const Stats s = stats(times);
        std::printf("   %-10s median %6.1f ms   worst %6.1f ms   (target <= 50 ms)\n", activityView, s.median, s.worst);
    }

    std::printf("b) switching periods and views, one frame each\n");
    usage.setActivityView("daily");
    // The last 7 days, 30 days, the year so far (dayOfYear days, just 1 on the first of January)
    // and the full year, each built once outside the timing.
    const QJsonObject periods[] = {dashboardJson(today, 7), dashboardJson(today, 30),
                                   dashboardJson(today, today.dayOfYear()), year};
    QVector<double> switches;
    // Ten rounds over four periods give 40 samples, and consecutive switches always change the
    // data size; each sample includes parsing.
    for (int round = 0; round < 10; ++round)
        for (const QJsonObject& p : periods) {
            QElapsedTimer t;
            t.start();
            usage.showDashboard(usage::parseDashboard(p));
            view.grabWindow();
            switches << t.nsecsElapsed() / 1e6;
        }
    Stats s = stats(switches);
    std::printf("   period     median %6.1f ms   worst %6.1f ms   (target <= 16 ms)\n", s.median, s.worst);
    QVector<double> views;
    // Every step changes the view, and the data stays the full-year dashboard left by the last
    // period switch.
    for (int round = 0; round < 10; ++round)
        for (const char* v : {"weekly", "cumulative", "daily"}) {
            QElapsedTimer t;
            t.start();
            usage.setActivityView(QString::fromLatin1(v));
            view.grabWindow();
            views << t.nsecsElapsed() / 1e6;
        }
    s = stats(views);
    std::printf("   view       median %6.1f ms   worst %6.1f ms\n", s.median, s.worst);
    QVector<double> trend;
    // Alternates the trend span between 30 and 7 days for 20 samples, with the daily view active.
    for (int round = 0; round < 10; ++round)
        for (int days : {30, 7}) {
            QElapsedTimer t;
            t.start();
            usage.setTrendDays(days);
            view.grabWindow();
            trend << t.nsecsElapsed() / 1e6;
        }
    s = stats(trend);
    std::printf("   trend 7/30 median %6.1f ms   worst %6.1f ms\n", s.median, s.worst);

    std::printf("c) growth: read a dashboard of n days and build the heat map and charts\n");
    double previous = 0;
    // Each size doubles the previous one, and only parsing and the building functions are timed,
    // with no frame drawn. Because the trend rows stay capped, mainly the activity array grows.
    for (int n : {5000, 10000, 20000}) {
        const QJsonObject doc = dashboardJson(today, n);
        QVector<double> times;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            const usage::Dashboard d = usage::parseDashboard(doc);
            usage::heatMap(d.activity, today);
            usage::weeklyOption(d.activity);
            usage::cumulativeOption(d.activity);
            usage::trendOption(d.trend, today, 30);
            times << t.nsecsElapsed() / 1e6;
        }
        // The median of five runs.
        const double m = stats(times).median;
        std::printf("   n=%-6d %7.1f ms%s\n", n, m,
                    previous > 0 ? qPrintable(QStringLiteral("   (x%1 for 2n)").arg(m / previous, 0, 'f', 2)) : "");
        previous = m;
    }
    return 0;
}
