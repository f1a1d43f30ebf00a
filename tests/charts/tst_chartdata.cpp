/*
 * Builds charts from JSON text the way a host would: the JSON is parsed, passed through
 * adjustChartLayout, turned into a ChartOption and given to a ChartRenderer with a fixed size and
 * font. The tests then read back what the renderer resolved, through describe(), bar and point
 * positions, hover results and tooltip lines. The data-driven forms test compares the resolved
 * categories, a per-series value table and the tooltip at the first item with expected strings.
 * The other slots check geometry ratios, stacking, a second y axis, marks and legend selection,
 * column decimation, a painted spike and time parsing. The renderer helper calls layout(), so
 * positions can be read at once; denseLineKeepsItsSpike builds its renderer by hand and paints
 * before reading any position.
 */
#include "charts/ChartOption.h"
#include "charts/ChartRenderer.h"
#include "charts/ChartRules.h"
#include "charts/ChartTime.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QtTest>

using namespace lumova::charts;

// What the renderer makes of the data forms agents write: the categories it resolves, the value
// of every item, and the tooltip over the first item's drawn place.
namespace {

// Default canvas for every renderer here; the geometry checks compare ratios and plot-rect edges,
// so they hold whatever the exact size.
const QSize kSize(640, 320);

// Returns a laid-out renderer for raw JSON text. Text that does not parse as an object gives an
// empty QJsonObject, which then reaches the renderer as an empty option. adjustChartLayout runs on
// the raw object before ChartOption::fromJson, so its adjustments are in the parsed option.
ChartRenderer renderer(const QByteArray& json, QSize size = kSize)
{
    const QJsonObject option = QJsonDocument::fromJson(json).object();
    ChartRenderer r;
    r.setOption(ChartOption::fromJson(adjustChartLayout(option)));
    r.setSize(size);
    r.setFontFamily(QStringLiteral("Noto Sans CJK SC"));
    r.layout();
    return r;
}

// Formats one cell of the value table. Strings pass through unchanged, JSON null becomes "-" (as
// for the 0 item on the log axis), and anything else goes through formatNumber, so 1000 shows as
// "1,000".
QString text(const QJsonValue& v)
{
    return v.isString() ? v.toString() : v.isNull() ? QStringLiteral("-") : formatNumber(v.toDouble());
}

// "name: place=value, place=value" per series.
QStringList valueTable(const QJsonObject& described)
{
    // Each described series has a name and a "values" array of [place, value] pairs, where place
    // is a category name, a date text or an x number; every series gives one row, in describe()
    // order.
    QStringList rows;
    for (const QJsonValue& s : described.value("series").toArray()) {
        QStringList items;
        for (const QJsonValue& item : s.toObject().value("values").toArray())
            items.append(text(item.toArray().at(0)) + u'=' + text(item.toArray().at(1)));
        rows.append(s.toObject().value("name").toString() + QStringLiteral(": ") + items.join(QStringLiteral(", ")));
    }
    return rows;
}

// Local midnight of a calendar day as epoch milliseconds, so the timestamp row expects the same
// dates back in any time zone.
qint64 localMs(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0)).toMSecsSinceEpoch();
}

}  // namespace

// QtTest runs the private slots in declaration order; each _data slot fills the table that the
// slot of the same name then reads row by row.
class TestChartData : public QObject {
    Q_OBJECT
private slots:
    // Columns: the option JSON; the key under describe().axes whose categories are checked ("x",
    // "y", or empty for a pie); the expected categories (empty skips that check); the value table
    // rows; the tooltip lines at the first item (empty skips hovering).
    void forms_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<QString>("baseAxis");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("tooltip");

        // Plain numbers take their categories from xAxis.data by position.
        QTest::newRow("lone values by position")
            << QByteArray(R"({"tooltip":{"trigger":"axis"},"xAxis":{"data":["一月","二月"]},"yAxis":{},
                "series":[{"name":"s","type":"bar","data":[120,150]}]})")
            << "x" << QStringList{"一月", "二月"} << QStringList{"s: 一月=120, 二月=150"} << QStringList{"一月", "s  120"};
        // Without xAxis.data, the first element of each pair supplies the categories, in the order
        // they appear.
        QTest::newRow("[category, value] pairs with year names")
            << QByteArray(R"({"tooltip":{"trigger":"axis"},"xAxis":{"type":"category"},"yAxis":{"type":"value"},
                "series":[{"name":"s","type":"bar","data":[["2021",120],["2022",150],["2023",90]]}]})")
            << "x" << QStringList{"2021", "2022", "2023"} << QStringList{"s: 2021=120, 2022=150, 2023=90"}
            << QStringList{"2021", "s  120"};
        // The value table keeps the pairs' own order ("c" before "a"), while the categories follow
        // xAxis.data; item 0 is "c", so the tooltip names "c".
        QTest::newRow("pairs name listed categories out of order")
            << QByteArray(R"({"tooltip":{"trigger":"axis"},"xAxis":{"data":["a","b","c"]},"yAxis":{},
                "series":[{"name":"s","type":"line","data":[["c",3],["a",1]]}]})")
            << "x" << QStringList{"a", "b", "c"} << QStringList{"s: c=3, a=1"} << QStringList{"c", "s  3"};
        // A numeric first element is read as an index into xAxis.data, so 0 and 1 become "a" and
        // "b".
        QTest::newRow("[index, value] pairs on a category axis")
            << QByteArray(R"({"tooltip":{"trigger":"axis"},"xAxis":{"data":["a","b"]},"yAxis":{},
                "series":[{"name":"s","type":"line","data":[[0,10],[1,20]]}]})")
            << "x" << QStringList{"a", "b"} << QStringList{"s: a=10, b=20"} << QStringList{"a", "s  10"};
        // A value x axis with a category y axis makes y the base axis. Without an axis trigger the
        // tooltip is per item: the series name first, then the category and its value.
        QTest::newRow("horizontal bars with [value, category]")
            << QByteArray(R"({"tooltip":{},"xAxis":{"type":"value"},"yAxis":{"type":"category"},
                "series":[{"name":"s","type":"bar","data":[[320,"周一"],[120,"周二"]]}]})")
            << "y" << QStringList{"周一", "周二"} << QStringList{"s: 周一=320, 周二=120"} << QStringList{"s", "周一  320"};
        // Even on a vertical category axis, a pair whose string comes first is read as [category,
        // value], and the categories still follow yAxis.data.
        QTest::newRow("horizontal bars written [category, value]")
            << QByteArray(R"({"tooltip":{},"xAxis":{"type":"value"},"yAxis":{"type":"category","data":["甲","乙"]},
                "series":[{"name":"s","type":"bar","data":[["乙",5],["甲",7]]}]})")
            << "y" << QStringList{"甲", "乙"} << QStringList{"s: 乙=5, 甲=7"} << QStringList{"s", "乙  5"};
        // A time axis has no categories. Slashes are normalised to dashes, and a time of day keeps
        // its minutes.
        QTest::newRow("time axis with date texts")
            << QByteArray(R"({"tooltip":{"trigger":"axis"},"xAxis":{"type":"time"},"yAxis":{},
                "series":[{"name":"s","type":"line","data":[["2024-03-01",5],["2024/03/04",7],["2024-03-10 12:30",2]]}]})")
            << "x" << QStringList() << QStringList{"s: 2024-03-01=5, 2024-03-04=7, 2024-03-10 12:30=2"}
            << QStringList{"2024-03-01", "s  5"};
        // Numeric places on a time axis are epoch milliseconds. The two localMs values are
        // substituted into the text before it is converted back to UTF-8.
        QTest::newRow("time axis with timestamps")
            << QString::fromUtf8(R"({"tooltip":{"trigger":"axis"},"xAxis":{"type":"time"},"yAxis":{},
                "series":[{"name":"s","type":"line","data":[[%1,5],[%2,8]]}]})")
                   .arg(localMs(2023, 12, 31)).arg(localMs(2024, 1, 2)).toUtf8()
            << "x" << QStringList() << QStringList{"s: 2023-12-31=5, 2024-01-02=8"} << QStringList{"2023-12-31", "s  5"};
        // Zero cannot be placed on a log axis, so its value is described as null and shown as "-".
        QTest::newRow("log axis")
            << QByteArray(R"({"tooltip":{"trigger":"axis"},"xAxis":{"data":["a","b","c","d"]},"yAxis":{"type":"log"},
                "series":[{"name":"s","type":"line","data":[1,10,1000,0]}]})")
            << "x" << QStringList{"a", "b", "c", "d"} << QStringList{"s: a=1, b=10, c=1,000, d=-"} << QStringList{"a", "s  1"};
        // On two value axes there are no categories, and an item tooltip shows the item as "x, y".
        QTest::newRow("scatter on two value axes")
            << QByteArray(R"({"tooltip":{},"xAxis":{"type":"value"},"yAxis":{"type":"value"},
                "series":[{"name":"s","type":"scatter","data":[[1.5,20],[3,40]]}]})")
            << "x" << QStringList() << QStringList{"s: 1.5=20, 3=40"} << QStringList{"s", "1.5, 20"};
        // By default a dataset is read by column: the first column gives the categories, and each
        // further column feeds one series named by its header cell.
        QTest::newRow("dataset rows with a header, one series per column")
            << QByteArray(R"({"tooltip":{"trigger":"axis"},"dataset":{"source":[["产品","2015","2016"],["奶茶",43.3,85.8],["咖啡",83.1,73.4]]},
                "xAxis":{"type":"category"},"yAxis":{},"series":[{"type":"bar"},{"type":"bar"}]})")
            << "x" << QStringList{"奶茶", "咖啡"} << QStringList{"2015: 奶茶=43.3, 咖啡=83.1", "2016: 奶茶=85.8, 咖啡=73.4"}
            << QStringList{"奶茶", "2015  43.3", "2016  85.8"};
        // Object rows are read through dimensions. encode names the field for each axis, and the
        // series takes the name of the value field.
        QTest::newRow("dataset objects with encode by name, horizontal")
            << QByteArray(R"({"tooltip":{},"dataset":{"dimensions":["city","sales"],"source":[{"city":"上海","sales":12},{"city":"北京","sales":30}]},
                "xAxis":{"type":"value"},"yAxis":{"type":"category"},"series":[{"type":"bar","encode":{"x":"sales","y":"city"}}]})")
            << "y" << QStringList{"上海", "北京"} << QStringList{"sales: 上海=12, 北京=30"} << QStringList{"sales", "上海  12"};
        // seriesLayoutBy "row" swaps the roles: the header row's cells become the categories, and
        // each later row becomes a series named by its first cell.
        QTest::newRow("dataset by rows")
            << QByteArray(R"({"tooltip":{"trigger":"axis"},"dataset":{"source":[["季度","Q1","Q2"],["线上",1,2],["线下",3,4]]},
                "xAxis":{"type":"category"},"yAxis":{},"series":[{"type":"line","seriesLayoutBy":"row"},{"type":"line","seriesLayoutBy":"row"}]})")
            << "x" << QStringList{"Q1", "Q2"} << QStringList{"线上: Q1=1, Q2=2", "线下: Q1=3, Q2=4"}
            << QStringList{"Q1", "线上  1", "线下  3"};
        // A pie has no axes and no tooltip check here; the first column names the slices and the
        // header of the second column names the series.
        QTest::newRow("dataset pie")
            << QByteArray(R"({"tooltip":{},"dataset":{"source":[["来源","访问"],["搜索",60],["直接",40]]},"series":[{"type":"pie"}]})")
            << "" << QStringList() << QStringList{"访问: 搜索=60, 直接=40"} << QStringList();
    }
    // Checks the describe() output first, then hovers the first item of the first series: the
    // centre of its bar for bar series, otherwise its point.
    void forms()
    {
        QFETCH(QByteArray, option);
        QFETCH(QString, baseAxis);
        QFETCH(QStringList, categories);
        QFETCH(QStringList, values);
        QFETCH(QStringList, tooltip);
        ChartRenderer r = renderer(option);
        const QJsonObject described = r.describe();
        if (!categories.isEmpty()) {
            const QJsonArray names = described.value("axes").toObject().value(baseAxis).toObject().value("categories").toArray();
            QStringList got;
            for (const QJsonValue& n : names)
                got.append(n.toString());
            QCOMPARE(got, categories);
        }
        QCOMPARE(valueTable(described), values);
        if (tooltip.isEmpty())
            return;
        const QPointF at = r.option().series.first().type == Series::Bar ? r.barOf(0, 0).center() : r.pointOf(0, 0);
        // One pixel of slack lets an item lying exactly on the plot's border still count as
        // inside.
        QVERIFY2(r.plotRect().adjusted(-1, -1, 1, 1).contains(at), "the first item is drawn inside the plot");
        QCOMPARE(r.tooltipLines(r.hoverAt(at)), tooltip);
    }

    // Bars stand on the value axis' zero at heights proportional to their values; on a time
    // axis, items sit at their dates (two days apart twice as far as one day).
    void geometry()
    {
        // With a fixed range of 0 to 200, a bar of 120 should be twice as tall as one of 60, and
        // both should stand on the plot's bottom edge, where zero lies.
        ChartRenderer bars = renderer(R"({"xAxis":{"type":"category"},"yAxis":{"min":0,"max":200},
            "series":[{"type":"bar","data":[["2021",120],["2022",60]]}]})");
        const QRectF a = bars.barOf(0, 0), b = bars.barOf(0, 1);
        QCOMPARE(qRound(a.bottom()), qRound(bars.plotRect().bottom()));
        // The ratio is scaled by 100 and rounded, so 120/60 must come out as 200 to within half a
        // percent.
        QCOMPARE(qRound(a.height() / b.height() * 100), 200);
        QVERIFY(a.center().x() < b.center().x());

        ChartRenderer time = renderer(R"({"xAxis":{"type":"time"},"yAxis":{},
            "series":[{"type":"line","data":[["2024-03-01",1],["2024-03-02",1],["2024-03-04",1]]}]})");
        // The dates are one day and then two days apart; requiring more than 10 pixels for one day
        // rules out points collapsing onto one x.
        const double one = time.pointOf(0, 1).x() - time.pointOf(0, 0).x();
        const double two = time.pointOf(0, 2).x() - time.pointOf(0, 1).x();
        QVERIFY(one > 10);
        // The ratio is scaled by 10 and rounded, so 2.0 must hold to within 0.05.
        QCOMPARE(qRound(two / one * 10), 20);

        ChartRenderer log = renderer(R"({"xAxis":{"data":["a","b","c"]},"yAxis":{"type":"log"},
            "series":[{"type":"line","data":[1,10,100]}]})");
        // Equal ratios are equal steps.
        QCOMPARE(qRound(log.pointOf(0, 0).y() - log.pointOf(0, 1).y()), qRound(log.pointOf(0, 1).y() - log.pointOf(0, 2).y()));
        // For the data 1, 10 and 100, the log axis range is exactly the data's extent, not rounded
        // outward.
        const QJsonObject y = log.describe().value("axes").toObject().value("y").toObject();
        QCOMPARE(y.value("min").toDouble(), 1.0);
        QCOMPARE(y.value("max").toDouble(), 100.0);
    }

    // Stacks pile up at equal places, whatever form the data has; areas of [x, y] lines reach
    // down to the axis; a second y axis has its own range.
    void stacksAreasAndTwoAxes()
    {
        // The second series lists "b" before "a", so its item 1 is "a" and its item 0 is "b";
        // stacking has to match by category, not by item index.
        ChartRenderer stacked = renderer(R"({"xAxis":{"type":"category"},"yAxis":{},
            "series":[{"type":"bar","stack":"t","data":[["a",10],["b",20]]},{"type":"bar","stack":"t","data":[["b",5],["a",30]]}]})");
        QCOMPARE(qRound(stacked.barOf(1, 1).bottom()), qRound(stacked.barOf(0, 0).top()));  // "a": 30 on 10
        QCOMPARE(qRound(stacked.barOf(1, 0).bottom()), qRound(stacked.barOf(0, 1).top()));  // "b": 5 on 20
        // Pieces of one stack share the category's band rather than standing side by side.
        QCOMPARE(qRound(stacked.barOf(1, 1).center().x()), qRound(stacked.barOf(0, 0).center().x()));

        // The second stacked line sits on the first, so at item 1 it reaches 2 + 4 = 6. The axis
        // covers 6, and that point is higher on screen (smaller y) than the first line's point.
        ChartRenderer lines = renderer(R"({"xAxis":{"type":"category","boundaryGap":false},"yAxis":{},
            "series":[{"type":"line","stack":"t","areaStyle":{},"data":[1,2]},{"type":"line","stack":"t","areaStyle":{},"data":[3,4]}]})");
        const QJsonObject y = lines.describe().value("axes").toObject().value("y").toObject();
        QVERIFY(y.value("max").toDouble() >= 6);
        QVERIFY(lines.pointOf(1, 1).y() < lines.pointOf(0, 1).y());

        // yAxisIndex 1 puts the line on a second y axis, described as "y2", whose max follows the
        // line's 0.8, not the bars' 3000.
        ChartRenderer two = renderer(R"({"xAxis":{"data":["a","b"]},"yAxis":[{"name":"元"},{"name":"%"}],
            "series":[{"type":"bar","data":[1000,3000]},{"type":"line","yAxisIndex":1,"data":[0.5,0.8]}]})");
        const QJsonObject axes = two.describe().value("axes").toObject();
        QCOMPARE(axes.value("y").toObject().value("max").toDouble(), 3000.0);
        QCOMPARE(axes.value("y2").toObject().value("max").toDouble(), 0.8);
        // The line uses the plot's height on its own axis, not a sliver of the bars' range.
        QVERIFY(two.plotRect().bottom() - two.pointOf(1, 1).y() > two.plotRect().height() * 0.9);

        // An area of an [x, y] line on value axes fills from the line to y = 0.
        ChartRenderer area = renderer(R"({"xAxis":{"type":"value"},"yAxis":{"type":"value"},
            "series":[{"type":"line","areaStyle":{"color":"red"},"showSymbol":false,"data":[[0,10],[5,10],[10,10]]}]})");
        // Paints the red area on white and samples halfway between the middle point and the plot's
        // bottom, well below the line at y = 10; red must beat green by more than 40 there.
        QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        area.paint(p);
        p.end();
        const QPointF inside((area.pointOf(0, 1).x()), (area.pointOf(0, 1).y() + area.plotRect().bottom()) / 2);
        QVERIFY(qRed(image.pixel(inside.toPoint())) > qGreen(image.pixel(inside.toPoint())) + 40);
    }

    // One renderer covers legend selection, mark lines and mark points; a separate parse then
    // checks that unsupported series types are dropped.
    void marksSelectionAndUnsupported()
    {
        // legend.selected with B set to false hides series B from the start.
        ChartRenderer r = renderer(R"({"legend":{"selected":{"B":false}},"xAxis":{"data":["a","b","c"]},"yAxis":{},
            "series":[{"name":"A","type":"bar","data":[1,2,6],
                       "markLine":{"data":[{"type":"average"},{"yAxis":5}]},
                       "markPoint":{"data":[{"type":"max"},{"type":"min"},{"coord":["b",2],"value":"2"}]}},
                      {"name":"B","type":"line","data":[100,200,300]}]})");
        QVERIFY(r.isHidden(QStringLiteral("B")));
        const QJsonObject d = r.describe();
        const QJsonObject a = d.value("series").toArray().at(0).toObject();
        QStringList marks;
        for (const QJsonValue& m : a.value("marks").toArray())
            marks.append(m.toObject().value("kind").toString() + u' ' + m.toObject().value("text").toString());
        // The average of 1, 2 and 6 is 3, and the fixed mark line is 5. The max and min points are
        // 6 and 1, and the coord point keeps its given text "2". Mark lines come first, then mark
        // points, each in listed order.
        QCOMPARE(marks, (QStringList{"line 3", "line 5", "point 6", "point 1", "point 2"}));
        // The hidden series does not stretch the axis; the fixed mark line does.
        QCOMPARE(d.value("axes").toObject().value("y").toObject().value("max").toDouble(), 6.0);
        // The hidden series is still described, with a hidden flag.
        QVERIFY(d.value("series").toArray().at(1).toObject().value("hidden").toBool());

        // Parsed directly, without the layout helper. Radar appears twice among the series but
        // only once in unsupportedTypes, and no series remains.
        const ChartOption radar = ChartOption::fromJson(QJsonDocument::fromJson(
            R"({"radar":{},"series":[{"type":"radar","data":[]},{"type":"gauge"},{"type":"radar"}]})").object());
        QCOMPARE(radar.unsupportedTypes, (QStringList{"radar", "gauge"}));
        QVERIFY(radar.series.isEmpty());
    }

    // Dense lines keep every pixel column's lowest and highest point, in order, and nothing else.
    void decimationKeepsColumnExtremes()
    {
        // 20000 points spread over x from 0 to 400, fifty per unit column. They follow a sine of
        // amplitude 40, with one spike up at index 12345 and one down at index 777.
        QVector<QPointF> points;
        for (int i = 0; i < 20000; ++i)
            points.append(QPointF(i / 50.0, std::sin(i * 0.37) * 40 + (i == 12345 ? 500 : 0) + (i == 777 ? -300 : 0)));
        // Each integer x column is expected to keep at most two points, its lowest and its highest
        // y.
        const QVector<QPointF> out = decimateColumns(points);
        QMap<int, QPair<double, double>> expected, got;
        QMap<int, int> count;
        // Folds a point into the (min, max) of y for its column, where the column is floor(x).
        auto widen = [](QMap<int, QPair<double, double>>& m, const QPointF& q) {
            const int column = int(std::floor(q.x()));
            const auto it = m.constFind(column);
            m[column] = it == m.constEnd() ? qMakePair(q.y(), q.y())
                                           : qMakePair(std::min(it->first, q.y()), std::max(it->second, q.y()));
        };
        for (const QPointF& q : points)
            widen(expected, q);
        for (int k = 0; k < out.size(); ++k) {
            widen(got, out[k]);
            ++count[int(std::floor(out[k].x()))];
            if (k > 0)
                QVERIFY(out[k].x() >= out[k - 1].x());  // order kept
        }
        // The same columns with the same extremes means both spikes survived and no column was
        // lost.
        QCOMPARE(got, expected);
        for (int c : std::as_const(count))
            QVERIFY(c <= 2);
        // Horizontal lines decimate along y.
        QVector<QPointF> upright;
        // With x and y swapped and the flag set to true, the same number of points must be kept,
        // so columns are then taken along y.
        for (const QPointF& q : points)
            upright.append(QPointF(q.y(), q.x()));
        QCOMPARE(decimateColumns(upright, true).size(), out.size());
    }

    // A spike in a long line survives drawing: the pixel column of the spike reaches its top.
    void denseLineKeepsItsSpike()
    {
        // 10000 values of 10 with a single 100 at index 6000, far more items than the plot has
        // pixel columns.
        QJsonArray data;
        for (int i = 0; i < 10000; ++i)
            data.append(i == 6000 ? 100 : 10);
        const QJsonObject option{{"xAxis", QJsonObject{{"type", "category"}, {"boundaryGap", false}}},
                                 {"yAxis", QJsonObject{{"min", 0}, {"max", 100}}},
                                 {"series", QJsonArray{QJsonObject{{"type", "line"}, {"color", "#ff0000"}, {"data", data}}}}};
        // Built by hand without adjustChartLayout or layout(); paint() runs before pointOf, so
        // positions are read after drawing.
        ChartRenderer r;
        r.setOption(ChartOption::fromJson(option));
        r.setSize(kSize);
        QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        r.paint(p);
        p.end();
        const QPointF spike = r.pointOf(0, 6000);
        // The spike equals the axis max of 100, so its point lies on the plot's top edge.
        QCOMPARE(qRound(spike.y()), qRound(r.plotRect().top()));
        bool red = false;
        // Looks for strong red (red above 200, green below 120) two pixels below the spike's top,
        // in the spike's column and one column to each side, to allow for antialiasing.
        for (int dx = -1; dx <= 1; ++dx)
            red = red || qRed(image.pixel(int(spike.x()) + dx, int(spike.y()) + 2)) > 200 && qGreen(image.pixel(int(spike.x()) + dx, int(spike.y()) + 2)) < 120;
        QVERIFY(red);
    }

    // Columns: the input text, and the expected timeText of the parsed result, which is empty when
    // parsing fails.
    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("day") << "2024-03-05" << "2024-03-05";
        QTest::newRow("slashes") << "2024/3/5" << "2024-03-05";
        // Missing parts default to the first month or the first day.
        QTest::newRow("month") << "2024-03" << "2024-03-01";
        QTest::newRow("year") << "2024" << "2024-01-01";
        QTest::newRow("minutes") << "2024-03-05 08:30" << "2024-03-05 08:30";
        QTest::newRow("seconds with T") << "2024-03-05T08:30:15" << "2024-03-05 08:30:15";
        // Text that is not a date, a month of 13 and trailing characters all give no result.
        QTest::newRow("not a date") << "周一" << "";
        QTest::newRow("month 13") << "2024-13-01" << "";
        QTest::newRow("trailing text") << "2024-03-05abc" << "";
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // Only a present result is formatted; an absent one compares as an empty string.
        const auto t = parseTime(text);
        QCOMPARE(t ? timeText(*t) : QString(), shown);
    }
};

QTEST_MAIN(TestChartData)
#include "tst_chartdata.moc"
