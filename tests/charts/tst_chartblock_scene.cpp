// The chart block in a scene: an option of a type that is not drawn shows a card with the raw
// option behind a toggle (never a blank box); a large option is read, laid out and painted off
// the GUI thread and then shows a picture that answers hover.

#include "ClientFixture.h"
#include "SceneSupport.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"

#include <QImage>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChartsPlugin)

using namespace lumova;
using lumova::test::ClientBase;
using lumova::test::saveScreenshot;

namespace {

// A depth-first search that returns only a visible item with the name. An invisible match is
// skipped, but its children are still searched, so the tests treat a hidden element as absent.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Builds a single line series of 20000 points cycling from 0 to 99, as compact JSON. The series
// name "大" is what the hover check later expects at the start of a tooltip line.
QString largeOption()
{
    QJsonArray data;
    for (int i = 0; i < 20000; ++i)
        data.append(i % 100);
    const QJsonObject option{{"tooltip", QJsonObject{{"trigger", "axis"}}},
                             {"xAxis", QJsonObject{{"type", "category"}}}, {"yAxis", QJsonObject()},
                             {"series", QJsonArray{QJsonObject{{"name", "大"}, {"type", "line"}, {"data", data}}}}};
    return QString::fromUtf8(QJsonDocument(option).toJson(QJsonDocument::Compact));
}

}  // namespace

class TestChartBlockScene : public QObject {
    Q_OBJECT
private slots:
    void unsupportedCardAndLargeChart()
    {
        ClientBase client;
        // The theme store is created before the scene loads, on the fixture's key-value store and
        // a fixed light appearance, because the scene binds to Theme.bg.
        FixedAppearance appearance{false};
        ThemeStore themes{&client.kv, &appearance};
        QQmlApplicationEngine engine;
        QQuickWindow* window = lumova::test::loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Charts
            Window {
                width: 680; height: 760; visible: true
                color: Theme.bg
                Column {
                    x: 20; y: 20; spacing: 16
                    ChartBlock { objectName: "radar"; maxWidth: 640; code: '{"radar":{"indicator":[{"name":"a"}]},"series":[{"type":"radar","data":[{"value":[1]}]}]}' }
                    ChartBlock { objectName: "large"; maxWidth: 640 }
                }
            })"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* root = window->contentItem();

        QQuickItem* radar = findItem(root, QStringLiteral("radar"));
        QVERIFY(radar);
        // The radar option is not drawn, yet it still reaches the ready state. The difference is
        // that the card appears instead of the chart, and the raw text starts hidden.
        QCOMPARE(radar->property("chartState").toString(), QStringLiteral("ready"));
        QVERIFY(findItem(radar, QStringLiteral("chartUnsupported")));
        QVERIFY(!findItem(radar, QStringLiteral("chartReady")));
        QVERIFY(!findItem(radar, QStringLiteral("chartUnsupportedRaw")));
        // The card's height with the raw text hidden, kept to show that the toggle expands it.
        const qreal closed = radar->height();
        QVERIFY(closed >= 40);
        QQuickItem* toggle = findItem(radar, QStringLiteral("chartRawToggle"));
        QVERIFY(toggle);
        // Clicks five points inside the toggle, mapped to scene coordinates because mouseClick
        // takes window positions.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, toggle->mapToScene(QPointF(5, 5)).toPoint());
        QQuickItem* raw = findItem(radar, QStringLiteral("chartUnsupportedRaw"));
        QVERIFY(raw);
        QVERIFY(raw->property("text").toString().contains(QStringLiteral("\"radar\"")));
        QVERIFY(radar->height() > closed);

        QQuickItem* large = findItem(root, QStringLiteral("large"));
        QVERIFY(large);
        // chartState is expected to be ready at once after the code is set, while painting
        // finishes later, hence the 20-second wait below.
        large->setProperty("code", largeOption());
        QCOMPARE(large->property("chartState").toString(), QStringLiteral("ready"));
        QQuickItem* chart = findItem(large, QStringLiteral("chartReady"));
        QVERIFY(chart);
        QTRY_VERIFY_WITH_TIMEOUT(chart->property("painted").toBool(), 20000);
        // Not a blank box: the line is drawn across the block.
        const QImage shot = window->grabWindow();
        const QRectF area = chart->mapRectToScene(QRectF(0, 0, chart->width(), chart->height()));
        // The pixel two points inside the chart's top-left corner is taken as the background. The
        // scan skips margins of 80 points at the sides and 60 at the top and bottom, samples every
        // 4 points, and needs more than 100 samples that differ.
        const QRgb background = shot.pixel(area.topLeft().toPoint() + QPoint(2, 2));
        int drawn = 0;
        for (int x = int(area.left()) + 80; x < int(area.right()) - 80; x += 4)
            for (int y = int(area.top()) + 60; y < int(area.bottom()) - 60; y += 4)
                drawn += shot.pixel(x, y) != background;
        QVERIFY2(drawn > 100, qPrintable(QString::number(drawn)));
        const QPointF centre(chart->width() / 2, chart->height() / 2);
        // A hover at the chart's centre, in item coordinates, must fill tooltipLines. The second
        // line should begin with the series name followed by two spaces.
        QHoverEvent hover(QEvent::HoverMove, centre, chart->mapToGlobal(centre), QPointF(1, 1));
        QCoreApplication::sendEvent(chart, &hover);
        QVERIFY(!chart->property("tooltipLines").toStringList().isEmpty());
        QCOMPARE(chart->property("tooltipLines").toStringList().value(1).left(3), QStringLiteral("大  "));
        saveScreenshot(window, QStringLiteral("chart-blocks"));
    }

    // The forms of the chart-heavy answer, each in a block in both themes: drawn (not the card),
    // and with LUMOVA_SCREENSHOT_DIR set, saved for looking at.
    void answerForms_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void answerForms()
    {
        QFETCH(bool, dark);
        ClientBase client;
        FixedAppearance appearance{dark};
        ThemeStore themes{&client.kv, &appearance};
        // Besides the fixed appearance, the theme is set by name, so each row renders in the theme
        // it names.
        themes.setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QStringList codes;
        for (const char* name : {"form_pair", "form_time", "form_log", "form_dataset", "form_stacked", "form_two_axis"}) {
            // CHART_FIXTURES is a path given at build time, and a missing fixture fails the test
            // here.
            QFile file(QStringLiteral(CHART_FIXTURES "/%1.json").arg(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            codes.append(QString::fromUtf8(file.readAll()));
        }
        QQmlApplicationEngine engine;
        // The fixture texts reach QML as a context property, which the Repeater reads as its
        // model.
        engine.rootContext()->setContextProperty(QStringLiteral("codes"), codes);
        QQuickWindow* window = lumova::test::loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Charts
            Window {
                width: 1340; height: 1060; visible: true
                color: Theme.bg
                Grid {
                    x: 20; y: 20; columns: 2; spacing: 16
                    Repeater {
                        model: codes
                        ChartBlock { maxWidth: 640; code: modelData }
                    }
                }
            })"));
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QList<QQuickItem*> blocks;
        // Unlike findItem, this collects every chartBlock whether it is visible or not, and the
        // count must match the fixtures so that no block went missing.
        std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
            if (item->objectName() == u"chartBlock")
                blocks.append(item);
            for (QQuickItem* child : item->childItems())
                collect(child);
        };
        collect(window->contentItem());
        QCOMPARE(blocks.size(), codes.size());
        for (QQuickItem* block : std::as_const(blocks)) {
            QCOMPARE(block->property("chartState").toString(), QStringLiteral("ready"));
            // Each form must draw a chart rather than fall back to the unsupported card.
            QVERIFY(!block->property("unsupported").toBool());
            QQuickItem* chart = findItem(block, QStringLiteral("chartReady"));
            QVERIFY(chart);
            QTRY_VERIFY(chart->property("painted").toBool());
        }
        saveScreenshot(window, QStringLiteral("chart-forms-") + QLatin1String(dark ? "dark" : "light"), 100);
    }
};

QTEST_MAIN(TestChartBlockScene)
#include "tst_chartblock_scene.moc"
