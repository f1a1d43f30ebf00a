/*
 * Renders JSON fixtures to images at a fixed size and compares them pixel by pixel with reference
 * PNGs, in light and dark palettes and with one legend item hidden. It also probes hovering,
 * tooltips and legend hits on fixtures, runs malformed and oversized options through drawing and
 * hovering, and checks colour parsing and number formatting. The renderer helper sets the dark
 * flag, the surface colour and the font but does not call layout(). Tests that read hover or
 * legend results paint through draw() first.
 */
#include "charts/ChartOption.h"
#include "charts/ChartRenderer.h"
#include "charts/ChartRules.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QtTest>

using namespace lumova::charts;

// Charts drawn to images at a fixed size, compared with committed references. Set
// LUMOVA_UPDATE_CHART_REFERENCES=1 to write the references anew (then look at them).
namespace {

const QSize kSize(640, 320);

// Reads <name>.json from the fixtures directory set at build time. An unreadable file or
// non-object JSON gives an empty object, which references reports as a failure naming the fixture.
QJsonObject fixture(const QString& name)
{
    QFile file(QStringLiteral(CHART_FIXTURES "/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The surface is set to the palette background, the same colour draw() fills the image with.
ChartRenderer renderer(const QJsonObject& option, bool dark, QSize size = kSize)
{
    ChartRenderer r;
    r.setOption(ChartOption::fromJson(adjustChartLayout(option)));
    r.setSize(size);
    r.setDark(dark);
    r.setSurface(ChartRenderer::palette(dark).background);
    r.setFontFamily(QStringLiteral("Noto Sans CJK SC"));
    return r;
}

// Fills the image with the palette background first, so any area the renderer leaves unpainted
// matches the surface colour.
QImage draw(ChartRenderer& r, const QSize& size = kSize)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ChartRenderer::palette(r.dark()).background);
    QPainter p(&image);
    r.paint(p);
    return image;
}

// The share of pixels that differ noticeably.
double difference(const QImage& a, const QImage& b)
{
    // A size mismatch counts as every pixel differing.
    if (a.size() != b.size())
        return 1;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reading scanlines as QRgb needs 32-bit pixels; references converts both images to ARGB32
        // before calling this.
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            // A pixel differs when any colour channel is off by more than 40 of 255; alpha is
            // ignored. The result is a fraction, so 0.003 means 0.3% of pixels.
            differing += d > 40;
        }
    }
    return double(differing) / (a.width() * a.height());
}

}  // namespace

class TestChartRender : public QObject {
    Q_OBJECT
private slots:
    // Six fixtures in two palettes give twelve rows, plus two rows with one legend item hidden; an
    // empty hidden value means nothing is toggled.
    void references_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("hidden");
        for (const char* name : {"bar_stacked", "line_smooth_area", "pie_ring", "scatter", "candlestick", "bar_horizontal"})
            for (bool dark : {false, true})
                QTest::addRow("%s-%s", name, dark ? "dark" : "light") << QString::fromLatin1(name) << dark << QString();
        QTest::addRow("bar_stacked-legend-toggled-light") << "bar_stacked" << false << "线上";
        QTest::addRow("pie_ring-legend-toggled-dark") << "pie_ring" << true << "搜索引擎";
    }
    void references()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(QString, hidden);
        const QJsonObject option = fixture(name);
        QVERIFY2(!option.isEmpty(), qPrintable(name));
        ChartRenderer r = renderer(option, dark);
        if (!hidden.isEmpty()) {
            r.toggleLegendItem(hidden);
            QVERIFY(r.isHidden(hidden));
        }
        const QImage image = draw(r);
        // Gives names such as bar_stacked-light.png or pie_ring-dark-toggled.png.
        const QString file = QStringLiteral(CHART_REFERENCES "/%1-%2%3.png")
                                 .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      hidden.isEmpty() ? QString() : QStringLiteral("-toggled"));
        // When the variable is set, the image is written as the new reference and no comparison is
        // made.
        if (qEnvironmentVariableIsSet("LUMOVA_UPDATE_CHART_REFERENCES")) {
            QVERIFY(image.save(file));
            return;
        }
        const QImage reference(file);
        QVERIFY2(!reference.isNull(), qPrintable(file + " missing: run with LUMOVA_UPDATE_CHART_REFERENCES=1"));
        const double diff = difference(image.convertToFormat(QImage::Format_ARGB32), reference.convertToFormat(QImage::Format_ARGB32));
        // Above 0.3% differing pixels, the rendered image is saved to the temp directory under the
        // reference's file name, so it can be inspected, before the check fails.
        if (diff > 0.003)
            image.save(QDir::temp().filePath(QFileInfo(file).fileName()));
        QVERIFY2(diff <= 0.003, qPrintable(QStringLiteral("%1: %2% of pixels differ").arg(file).arg(diff * 100)));
    }

    // Axis tooltips name the category and every visible series; a hidden series leaves the
    // tooltip and the value axis shrinks to what is still shown.
    void axisTooltipAndLegendToggle()
    {
        ChartRenderer r = renderer(fixture(QStringLiteral("bar_stacked")), false);
        draw(r);
        // The second category sits at 3/8 of the plot's width (four bands).
        ChartRenderer::Hover h;
        // Scans along the vertical middle in 4-pixel steps and stops at the first hit, which
        // should be the axis hover of category 0.
        for (int x = 0; x < kSize.width() && h.kind == ChartRenderer::Hover::None; x += 4)
            h = r.hoverAt(QPointF(x, kSize.height() / 2));
        QCOMPARE(h.kind, ChartRenderer::Hover::Axis);
        QCOMPARE(h.category, 0);
        QCOMPARE(r.tooltipLines(h), (QStringList{"一季度", "线上  320", "线下  120", "海外  220"}));

        // Searches the top 120 pixels on a 2-pixel grid and returns as soon as one point hits the
        // legend item.
        const QString legendHit = [&] {
            for (int y = 0; y < 120; y += 2)
                for (int x = 0; x < kSize.width(); x += 2)
                    if (r.legendItemAt(QPointF(x, y)) == QStringLiteral("海外"))
                        return QStringLiteral("海外");
            return QString();
        }();
        QCOMPARE(legendHit, QStringLiteral("海外"));
        r.toggleLegendItem(QStringLiteral("海外"));
        // The same Hover now gives a tooltip without the hidden series' line.
        QCOMPARE(r.tooltipLines(h), (QStringList{"一季度", "线上  320", "线下  120"}));
    }

    void itemTooltipOnPie()
    {
        ChartRenderer r = renderer(fixture(QStringLiteral("pie_ring")), false);
        draw(r);
        // The largest slice starts at 12 o'clock and runs clockwise: just right of the top.
        // A vertical legend leaves the ring where the option puts it: centre 55%/55%, 40%–70%.
        const QPointF centre(kSize.width() * 0.55, kSize.height() * 0.55);
        // Half the shorter side times 0.55, the middle of the 40% to 70% ring: 320 / 2 × 0.55 = 88
        // pixels.
        const double ring = std::min(kSize.width(), kSize.height()) / 2 * 0.55;
        // Ten pixels right of the ring's top, inside the slice that starts at 12 o'clock.
        const ChartRenderer::Hover h = r.hoverAt(centre + QPointF(10, -ring));
        QCOMPARE(h.kind, ChartRenderer::Hover::Item);
        // Item tooltip: the series name, then the slice's name, its value with a thousands
        // separator and its share in percent.
        QCOMPARE(r.tooltipLines(h), (QStringList{"访问来源", "搜索引擎  1,048 (33.3%)"}));
        QCOMPARE(r.hoverAt(centre).kind, ChartRenderer::Hover::None);  // the hole
    }

    // Options as agents get them wrong: wrong types, absurd numbers, too much data. Drawing and
    // hovering must finish without a crash, with the data capped.
    void hostileOptions_data()
    {
        // Rows are only required to finish; nothing is compared.
        QTest::addColumn<QByteArray>("option");
        QTest::newRow("wrong types everywhere") << QByteArray(
            R"J({"title":5,"legend":{"data":"abc","top":[1],"orient":7},"grid":"x","xAxis":[3,{"data":5}],
                "yAxis":{"min":"a","max":{},"axisLabel":{"rotate":"9000","interval":-4}},"color":[1,null,"rgb(300,2,2)"],
                "tooltip":{"trigger":["axis"]},"series":[null,1,"bar",{"type":"bar","data":{"a":1}},
                {"type":"line","data":[null,"-",{"value":[]},[1],true,"12"],"smooth":"yes","areaStyle":5},
                {"type":"pie","radius":[null,{}],"center":"x","data":[{"value":-3},{"value":"NaN"},0,1e308,1e308]},
                {"type":"candlestick","data":[[1,2],[1,2,3,"x"],"oops"]},{"type":"scatter","symbolSize":1e9,"data":[[1e308,-1e308]]}]})J");
        QTest::newRow("formatter functions are text only") << QByteArray(
            R"J({"tooltip":{"formatter":"function(p){while(true){}}"},"xAxis":{"data":["a"],"axisLabel":{"formatter":"function(v){return v}"}},
                "yAxis":{"axisLabel":{"formatter":"{value} 元"}},"series":[{"type":"bar","data":[1],"label":{"show":true,"formatter":"(p)=>p"}}]})J");
        QTest::newRow("equal values and explicit inverted range") << QByteArray(
            R"J({"xAxis":{"data":["a","b"]},"yAxis":{"min":10,"max":-10},"series":[{"type":"line","data":[5,5]}]})J");
        QTest::newRow("only horizontal category axis, no data") << QByteArray(
            R"J({"xAxis":{"type":"value"},"yAxis":{"type":"category"},"series":[{"type":"bar","stack":"s"}]})J");
        QTest::newRow("empty object") << QByteArray("{}");
    }
    void hostileOptions()
    {
        QFETCH(QByteArray, option);
        const QJsonObject object = QJsonDocument::fromJson(option).object();
        // Fails a row whose JSON does not parse, which would otherwise quietly test only the empty
        // option.
        QVERIFY(!object.isEmpty() || option == "{}");
        for (bool dark : {false, true}) {
            // On a smaller canvas, each point of a 29 × 23 pixel grid is hovered, its tooltip is
            // built and its hover is painted on a scratch image. Any legend item under the point
            // is toggled, so later probes run with a changing set of hidden series.
            ChartRenderer r = renderer(object, dark, QSize(360, 240));
            draw(r, QSize(360, 240));
            for (int y = 0; y < 240; y += 23)
                for (int x = 0; x < 360; x += 29) {
                    const ChartRenderer::Hover h = r.hoverAt(QPointF(x, y));
                    r.tooltipLines(h);
                    QImage overlay(360, 240, QImage::Format_ARGB32_Premultiplied);
                    QPainter p(&overlay);
                    r.paintHover(p, h, QPointF(x, y));
                    const QString legend = r.legendItemAt(QPointF(x, y));
                    if (!legend.isEmpty())
                        r.toggleLegendItem(legend);
                }
        }
    }

    void hugeOptionIsCapped()
    {
        QJsonArray series;
        QJsonArray categories;
        // 80 series of 20000 values and 20000 categories, all above the caps that parsing must cut
        // them to.
        for (int j = 0; j < 20000; ++j)
            categories.append(QStringLiteral("第%1天").arg(j));
        for (int i = 0; i < 80; ++i) {
            QJsonArray data;
            for (int j = 0; j < 20000; ++j)
                data.append((i * 7 + j * 13) % 1000);
            series.append(QJsonObject{{"type", i % 2 ? "line" : "bar"}, {"name", QString::number(i)}, {"data", data}, {"stack", "a"}});
        }
        const QJsonObject option{{"legend", QJsonObject()}, {"tooltip", QJsonObject{{"trigger", "axis"}}},
                                 {"xAxis", QJsonObject{{"data", categories}}}, {"series", series}};
        const ChartOption parsed = ChartOption::fromJson(option);
        QCOMPARE(parsed.series.size(), kMaxSeries);
        QCOMPARE(parsed.series.first().data.size(), kMaxPoints);
        QCOMPARE(parsed.xAxis.data.size(), kMaxCategories);
        ChartRenderer r = renderer(option, false);
        // The time is only logged, never asserted.
        QElapsedTimer timer;
        timer.start();
        draw(r);
        const ChartRenderer::Hover h = r.hoverAt(QPointF(320, 200));
        // The axis tooltip has a header line plus one line per kept series, so the series cap also
        // bounds the tooltip.
        QCOMPARE(r.tooltipLines(h).size(), kMaxSeries + 1);
        qInfo() << "capped 50 × 10,000 points drawn in" << timer.elapsed() << "ms";
    }

    // Expected colours are #AARRGGBB. An rgba alpha of 0.5 becomes 0x80, rgb components above 255
    // clamp to 255, and unparsable text gives an invalid colour.
    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hex") << "#4f7cf7" << "#ff4f7cf7";
        QTest::newRow("short hex") << "#fff" << "#ffffffff";
        QTest::newRow("rgba") << "rgba(10, 20, 30, 0.5)" << "#800a141e";
        QTest::newRow("rgb clamps") << "rgb(300,0,0)" << "#ffff0000";
        QTest::newRow("name") << "red" << "#ffff0000";
        QTest::newRow("garbage") << "url(x)" << "invalid";
    }
    void colours()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QColor c = parseColor(text);
        QCOMPARE(c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("invalid"), expected);
    }

    void numbers()
    {
        // formatNumber groups thousands with commas and drops floating-point noise, so 0.1 + 0.2
        // shows as 0.3.
        QCOMPARE(formatNumber(1234567.5), QStringLiteral("1,234,567.5"));
        QCOMPARE(formatNumber(-1200), QStringLiteral("-1,200"));
        QCOMPARE(formatNumber(0.1 + 0.2), QStringLiteral("0.3"));
        QCOMPARE(formatNumber(999), QStringLiteral("999"));
        // {b}, {c} and {d} are filled from the later arguments; a function body is not run and
        // yields an empty string.
        QCOMPARE(applyTemplate(QStringLiteral("{b}: {c} ({d}%)"), "s", "甲", "3", "50"), QStringLiteral("甲: 3 (50%)"));
        QCOMPARE(applyTemplate(QStringLiteral("function(p){return p}"), "s", "b", "c", "d"), QString());
    }
};

QTEST_MAIN(TestChartRender)
#include "tst_chartrender.moc"
