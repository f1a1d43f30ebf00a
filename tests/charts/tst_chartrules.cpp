/*
 * Table-driven tests for the chart rules. chartState sorts streamed option text into loading,
 * ready or error, and fills the option only when the text is ready. adjustChartLayout moves
 * legends, grids and pie series so they clear a title and a legend. ChartDocument joins the two:
 * it follows the text pushed into it and emits optionChanged with the laid-out option. Each _data
 * slot supplies rows that QtTest feeds one at a time to the slot of the same name through QFETCH.
 */
#include "charts/ChartDocument.h"
#include "charts/ChartRules.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace lumova;
using namespace lumova::charts;

// The enum must be a registered metatype, or addColumn<ChartState> and QFETCH(ChartState, …) below
// will not compile.
Q_DECLARE_METATYPE(lumova::charts::ChartState)

class TestChartRules : public QObject {
    Q_OBJECT
private slots:
    void chartState_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ChartState>("state");
        // Text that could still grow into a valid object counts as loading: the empty text, an
        // unclosed string, a half-written literal, or a stream that stops after a comma.
        QTest::newRow("streaming after a comma") << R"({"series":[{"type":"bar","data":[1,2],)" << ChartState::Loading;
        QTest::newRow("empty") << "" << ChartState::Loading;
        QTest::newRow("open string") << QStringLiteral("{\"title\":{\"text\":\"销") << ChartState::Loading;
        // Any complete value that is not an object is an error, even one padded with whitespace,
        // as the " 42 " and "[1]   \n" rows show.
        QTest::newRow("array") << "[1,2]" << ChartState::Error;
        QTest::newRow("null") << "null" << ChartState::Error;
        QTest::newRow("a whole number") << " 42 " << ChartState::Error;
        QTest::newRow("half a literal") << "nul" << ChartState::Loading;
        // Once the outer braces balance, malformed JSON is an error rather than loading. An open
        // outer object holding only a closed inner one is also an error.
        QTest::newRow("broken but closed") << R"({"a":1,})" << ChartState::Error;
        QTest::newRow("inner object closed, outer open") << R"({"a":{"b":1})" << ChartState::Error;
        QTest::newRow("complete object") << R"({"series":[]})" << ChartState::Ready;
        QTest::newRow("trailing spaces and line break") << "{\"series\":[]}  \n\t" << ChartState::Ready;
        QTest::newRow("array with trailing spaces") << "[1]   \n" << ChartState::Error;
    }
    void chartState()
    {
        QFETCH(QString, text);
        QFETCH(ChartState, state);
        QJsonObject option;
        QCOMPARE(charts::chartState(text, &option), state);
        // The out-parameter is filled only in the ready state. The one ready text that still
        // yields an empty object is "{}", so that case is allowed explicitly.
        QCOMPARE(option.isEmpty(), state != ChartState::Ready || text.trimmed() == QLatin1String("{}"));
    }

    void adjustChartLayout_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // With a title, a legend whose top is above 54 is pushed down to 54. Without a title the
        // top becomes 12, and a text value such as "5%" is replaced as well.
        QTest::newRow("title lifts a legend at 20 to 54")
            << QByteArray(R"({"title":{"text":"t"},"legend":{"top":20}})")
            << QByteArray(R"({"title":{"text":"t"},"legend":{"top":54}})");
        QTest::newRow("legend without title gets 12, text top replaced")
            << QByteArray(R"({"legend":{"top":"5%"}})") << QByteArray(R"({"legend":{"top":12}})");
        // A numeric top already at or below the target, such as 80, is kept. A legend placed by
        // bottom gets no top.
        QTest::newRow("a lower legend keeps its top")
            << QByteArray(R"({"title":{},"legend":{"top":80}})") << QByteArray(R"({"title":{},"legend":{"top":80}})");
        QTest::newRow("bottom legend untouched")
            << QByteArray(R"({"title":{"text":"t"},"legend":{"bottom":0}})")
            << QByteArray(R"({"title":{"text":"t"},"legend":{"bottom":0}})");
        QTest::newRow("null title counts as none")
            << QByteArray(R"({"title":null,"legend":{}})") << QByteArray(R"({"title":null,"legend":{"top":12}})");
        // The expected grid rows show the patch depends on the series and axes: the named y axis
        // with six legend entries gives top 14% and bottom 15%. The line row gives 10% and 12% and
        // keeps the existing left of 10. The scatter row with no legend gets top 14% only.
        // containLabel is always added.
        QTest::newRow("bar: title, named y axis, six legend entries")
            << QByteArray(R"({"title":{"text":"t"},"legend":{"data":["a","b","c","d","e","f"]},"yAxis":{"name":"万元"},
                 "xAxis":{"data":["x"]},"series":[{"type":"bar","data":[1]}]})")
            << QByteArray(R"({"title":{"text":"t"},"legend":{"data":["a","b","c","d","e","f"],"top":54},"yAxis":{"name":"万元"},
                 "xAxis":{"data":["x"]},"series":[{"type":"bar","data":[1]}],
                 "grid":{"top":"14%","bottom":"15%","containLabel":true}})");
        QTest::newRow("line: blank y name, legend from series names, merged over grid")
            << QByteArray(R"({"title":{},"legend":{},"yAxis":[{"name":" "},{}],"grid":{"left":10,"top":5},
                 "series":[{"type":"line","name":"a"},{"type":"line","name":"b"},{"type":"line"}]})")
            << QByteArray(R"({"title":{},"legend":{"top":54},"yAxis":[{"name":" "},{}],
                 "grid":{"left":10,"top":"10%","bottom":"12%","containLabel":true},
                 "series":[{"type":"line","name":"a"},{"type":"line","name":"b"},{"type":"line"}]})");
        QTest::newRow("named y axis in a list, no legend")
            << QByteArray(R"({"title":{},"yAxis":[{},{"name":"率"}],"series":{"type":"scatter"}})")
            << QByteArray(R"({"title":{},"yAxis":[{},{"name":"率"}],"series":{"type":"scatter"},
                 "grid":{"top":"14%","containLabel":true}})");
        QTest::newRow("no title, no legend: no grid patch")
            << QByteArray(R"({"series":[{"type":"bar"}]})") << QByteArray(R"({"series":[{"type":"bar"}]})");
        // When grid is an array it is left alone. When legend is not an object or an array (here
        // true), nothing changes. Inside a legend array, a non-object entry is replaced by a
        // placed object.
        QTest::newRow("grid arrays untouched")
            << QByteArray(R"({"title":{},"grid":[{},{}],"series":[{"type":"candlestick"}]})")
            << QByteArray(R"({"title":{},"grid":[{},{}],"series":[{"type":"candlestick"}]})");
        QTest::newRow("legend true: unchanged")
            << QByteArray(R"({"title":{},"legend":true,"series":[{"type":"pie","radius":"90%"}]})")
            << QByteArray(R"({"title":{},"legend":true,"series":[{"type":"pie","radius":"90%"}]})");
        QTest::newRow("legend array entries, non-objects become objects")
            << QByteArray(R"({"title":{},"legend":[{"top":100},3,{"bottom":4}]})")
            << QByteArray(R"({"title":{},"legend":[{"top":100},{"top":54},{"bottom":4}]})");
        // Pie layout with a top legend and no title: center y 58% and outer radius capped at 55%,
        // so 80% becomes 55%. The funnel series is not touched.
        QTest::newRow("pie, top legend, no title")
            << QByteArray(R"({"legend":{},"series":[{"type":"pie","radius":"80%"},{"type":"funnel"}]})")
            << QByteArray(R"({"legend":{"top":12},"series":[{"type":"pie","center":["50%","58%"],"radius":"55%"},{"type":"funnel"}]})");
        QTest::newRow("ring keeps its hole")
            << QByteArray(R"({"legend":{},"series":[{"type":"pie","radius":["40%","70%"]}]})")
            << QByteArray(R"({"legend":{"top":12},"series":[{"type":"pie","center":["50%","58%"],"radius":["40%","55%"]}]})");
        // With a title the center moves to 62% and the outer cap drops to 52%. The inner radius is
        // held to at most outer minus 15, so 45% becomes 52 − 15 = 37%.
        QTest::newRow("ring with a title: inner at most R - 15")
            << QByteArray(R"({"title":{},"legend":{},"series":{"type":"pie","radius":["45%","70%"]}})")
            << QByteArray(R"({"title":{},"legend":{"top":54},"series":{"type":"pie","center":["50%","62%"],"radius":["37%","52%"]}})");
        // A bottom legend centers the pie at 47% with a 50% radius. Here the [0,"70%"] pair
        // collapses to a plain "50%" because there is no hole.
        QTest::newRow("pie with bottom legend")
            << QByteArray(R"({"title":{},"legend":{"bottom":10},"series":[{"type":"pie","radius":[0,"70%"]}]})")
            << QByteArray(R"({"title":{},"legend":{"bottom":10},"series":[{"type":"pie","center":["50%","47%"],"radius":"50%"}]})");
        // A vertical legend still gets its top, but the pie keeps its own radius and gets no
        // center.
        QTest::newRow("pie with vertical legend keeps its place")
            << QByteArray(R"({"legend":{"orient":"vertical","left":"left"},"series":[{"type":"pie","radius":"80%"}]})")
            << QByteArray(R"({"legend":{"orient":"vertical","left":"left","top":12},"series":[{"type":"pie","radius":"80%"}]})");
        QTest::newRow("pie without legend unchanged")
            << QByteArray(R"({"title":{},"series":[{"type":"pie","radius":"80%"}]})")
            << QByteArray(R"({"title":{},"series":[{"type":"pie","radius":"80%"}]})");
    }
    void adjustChartLayout()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // fromJson returns a null document on malformed input, and object() then returns an empty
        // object. The QVERIFY stops a broken test literal from passing as an empty comparison.
        const QJsonObject in = QJsonDocument::fromJson(input).object();
        QVERIFY(!in.isEmpty());
        const QJsonObject out = charts::adjustChartLayout(in);
        // QJsonObject keeps its keys sorted, so comparing compact serialisations ignores the key
        // order written in the literals above.
        QCOMPARE(QJsonDocument(out).toJson(QJsonDocument::Compact),
                 QJsonDocument(QJsonDocument::fromJson(expected).object()).toJson(QJsonDocument::Compact));
    }

    // The block's document follows the streamed text and redraws a ready chart with a new option.
    void documentFollowsText()
    {
        ChartDocument doc;
        // The spy counts optionChanged emissions. Loading text must not emit, so the count after
        // the first ready text is 1.
        QSignalSpy options(&doc, &ChartDocument::optionChanged);
        doc.setText(QStringLiteral(R"({"legend":{},"series":[)"));
        QCOMPARE(doc.state(), QStringLiteral("loading"));
        doc.setText(QStringLiteral(R"({"legend":{},"series":[]})"));
        QCOMPARE(doc.state(), QStringLiteral("ready"));
        QCOMPARE(options.size(), 1);
        // No title is present, so the document must hand out the laid-out option with legend top
        // 12, not the raw parse.
        QCOMPARE(doc.option().value("legend").toObject().value("top").toInt(), 12);  // laid out
        doc.setText(QStringLiteral(R"({"legend":{},"series":[{"type":"bar","data":[1]}]})"));
        // A second ready text with a different option emits again and replaces the option.
        QCOMPARE(options.size(), 2);
        QCOMPARE(doc.option().value("series").toArray().size(), 1);
        doc.setText(QStringLiteral("[1,2]"));
        // Non-object text moves the document to the error state even after it has been ready.
        QCOMPARE(doc.state(), QStringLiteral("error"));
    }
};

// Runs on a QCoreApplication, without a GUI, because only JSON and signals are exercised.
QTEST_GUILESS_MAIN(TestChartRules)
#include "tst_chartrules.moc"
