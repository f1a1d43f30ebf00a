// Worst-case chart options through the app's chart code: parse (JSON to the option model), the
// first layout and paint, and a re-layout and paint after a resize, at n and 2n items. Prints
// one row per fixture and size, then the growth (time at 2n / time at n, expected ≤ 3) and
// whether every paint stayed within 50 ms.

#include "charts/ChartOption.h"
#include "charts/ChartRenderer.h"
#include "charts/ChartRules.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace lumova::charts;

namespace {

QJsonArray categories(int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(QStringLiteral("第%1天").arg(i + 1));
    return a;
}

// 50 smooth area lines of n points each, on a category axis.
QJsonObject smoothAreas(int n)
{
    QJsonArray series;
    for (int s = 0; s < 50; ++s) {
        QJsonArray data;
        for (int i = 0; i < n; ++i)
            data.append(std::round((std::sin(i * 0.01 + s) * 50 + 60 + (i * 7919 + s * 104729) % 37) * 10) / 10);
        series.append(QJsonObject{{"name", QStringLiteral("序列%1").arg(s)}, {"type", "line"}, {"smooth", true},
                                  {"areaStyle", QJsonObject()}, {"data", data}});
    }
    return {{"tooltip", QJsonObject{{"trigger", "axis"}}}, {"legend", QJsonObject()},
            {"xAxis", QJsonObject{{"type", "category"}, {"boundaryGap", false}, {"data", categories(n)}}},
            {"yAxis", QJsonObject{{"type", "value"}}}, {"series", series}};
}

// n legend names over 5 pies of n slices each.
QJsonObject pies(int n)
{
    QJsonArray names, series;
    for (int i = 0; i < n; ++i)
        names.append(QStringLiteral("项目%1").arg(i));
    for (int p = 0; p < 5; ++p) {
        QJsonArray data;
        for (int i = 0; i < n; ++i)
            data.append(QJsonObject{{"name", QStringLiteral("项目%1").arg(i)}, {"value", 1 + (i * 31 + p) % 97}});
        series.append(QJsonObject{{"type", "pie"}, {"name", QStringLiteral("饼%1").arg(p)},
                                  {"center", QJsonArray{QStringLiteral("%1%").arg(10 + p * 20), "55%"}},
                                  {"radius", "18%"}, {"data", data}});
    }
    return {{"tooltip", QJsonObject()}, {"legend", QJsonObject{{"data", names}}}, {"series", series}};
}

// 50 stacked bar series of n categories given as [category, value] pairs.
QJsonObject stackedPairs(int n)
{
    QJsonArray series;
    for (int s = 0; s < 50; ++s) {
        QJsonArray data;
        for (int i = 0; i < n; ++i)
            data.append(QJsonArray{QStringLiteral("第%1天").arg(i + 1), (i * 13 + s * 7) % 100});
        series.append(QJsonObject{{"name", QStringLiteral("s%1").arg(s)}, {"type", "bar"}, {"stack", "all"}, {"data", data}});
    }
    return {{"legend", QJsonObject()}, {"xAxis", QJsonObject{{"type", "category"}}}, {"yAxis", QJsonObject()}, {"series", series}};
}

// 50 scatter series of n [x, y] points on value axes.
QJsonObject scatter(int n)
{
    QJsonArray series;
    for (int s = 0; s < 50; ++s) {
        QJsonArray data;
        for (int i = 0; i < n; ++i)
            data.append(QJsonArray{(i * 7919 % 10007) / 10.0, ((i + s) * 104729 % 10009) / 10.0});
        series.append(QJsonObject{{"type", "scatter"}, {"data", data}});
    }
    return {{"xAxis", QJsonObject{{"type", "value"}}}, {"yAxis", QJsonObject{{"type", "value"}}}, {"series", series}};
}

// 50 lines of n [date text, value] pairs on a time axis, with average and max marks.
QJsonObject timeLines(int n)
{
    QJsonArray series;
    const QDate start(2020, 1, 1);
    for (int s = 0; s < 50; ++s) {
        QJsonArray data;
        for (int i = 0; i < n; ++i)
            data.append(QJsonArray{start.addDays(i).toString(Qt::ISODate), (i * 17 + s * 5) % 300});
        series.append(QJsonObject{{"type", "line"}, {"showSymbol", false}, {"data", data},
                                  {"markLine", QJsonObject{{"data", QJsonArray{QJsonObject{{"type", "average"}}}}}},
                                  {"markPoint", QJsonObject{{"data", QJsonArray{QJsonObject{{"type", "max"}}}}}}});
    }
    return {{"tooltip", QJsonObject{{"trigger", "axis"}}}, {"xAxis", QJsonObject{{"type", "time"}}},
            {"yAxis", QJsonObject{{"type", "log"}}}, {"series", series}};
}

struct Times {
    double parse = 0, paint = 0, resize = 0;
};

Times measure(const QJsonObject& option)
{
    Times t;
    // Best of three: the machine is shared.
    t.parse = t.paint = t.resize = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        ChartRenderer r;
        r.setOption(ChartOption::fromJson(adjustChartLayout(option)));
        t.parse = std::min(t.parse, timer.nsecsElapsed() / 1e6);
        r.setFontFamily(QStringLiteral("Noto Sans CJK SC"));
        QImage image(QSize(640, 320), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        r.setSize(image.size());
        timer.restart();
        {
            QPainter p(&image);
            r.paint(p);
        }
        t.paint = std::min(t.paint, timer.nsecsElapsed() / 1e6);
        QImage wider(QSize(900, 360), QImage::Format_ARGB32_Premultiplied);
        wider.fill(Qt::white);
        r.setSize(wider.size());
        timer.restart();
        {
            QPainter p(&wider);
            r.paint(p);
        }
        t.resize = std::min(t.resize, timer.nsecsElapsed() / 1e6);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    {
        // Load the fonts once, outside the figures.
        ChartRenderer warm;
        warm.setOption(ChartOption::fromJson(smoothAreas(10)));
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        warm.paint(p);
    }
    struct Fixture {
        const char* name;
        std::function<QJsonObject(int)> make;
        int n;
    };
    const Fixture fixtures[] = {
        {"50 smooth area lines", smoothAreas, 5000},
        {"10,000 legend names, 5 pies", pies, 5000},
        {"50 stacked bar series, pairs", stackedPairs, 5000},
        {"50 scatter series", scatter, 5000},
        {"50 time lines, log y, marks", timeLines, 5000},
    };
    std::printf("%-32s %7s %10s %10s %10s\n", "fixture", "items", "parse ms", "paint ms", "resize ms");
    bool withinBudget = true, linear = true;
    // An argument picks one fixture by its position (for profiling).
    const int only = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : -1;
    int index = -1;
    for (const Fixture& f : fixtures) {
        if (++index, only >= 0 && index != only)
            continue;
        const Times small = measure(f.make(f.n));
        const Times large = measure(f.make(2 * f.n));
        std::printf("%-32s %7d %10.1f %10.1f %10.1f\n", f.name, f.n, small.parse, small.paint, small.resize);
        std::printf("%-32s %7d %10.1f %10.1f %10.1f\n", f.name, 2 * f.n, large.parse, large.paint, large.resize);
        const double growth = (large.parse + large.paint) / std::max(0.1, small.parse + small.paint);
        std::printf("%-32s growth (parse + paint) at 2n: %.2fx\n", "", growth);
        withinBudget = withinBudget && large.paint <= 50 && large.resize <= 50;
        linear = linear && growth <= 3;
    }
    std::printf("paint within 50 ms: %s; growth within 3x: %s\n", withinBudget ? "yes" : "NO", linear ? "yes" : "NO");
    return 0;  // reported, not enforced: the figures depend on the machine
}
