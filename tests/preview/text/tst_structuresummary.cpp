// Structure summaries of notebooks, NDJSON and JSON, including broken and hostile input.
#include "preview/text/StructureSummary.h"

#include <QtTest>

using namespace lumova::preview;

using Summary = QList<QPair<QString, QString>>;
// Registers the pair list as a metatype so it can be a QTest data column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(Summary)

static Summary flat(const StructureSummary& s) {
    // Drops everything but label and value from each item, so rows compare as plain string pairs
    // in summary order.
    Summary out;
    for (const SummaryItem& i : s) out.append({i.label, i.value});
    return out;
}

class TestStructureSummary : public QObject {
    Q_OBJECT
private slots:
    // An empty expected Summary means summarizeStructure returned no items for that row.
    void summaries_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Summary>("expected");
        const QString nb = R"({"cells":[{"cell_type":"code"},{"cell_type":"code"},{"cell_type":"markdown"}],
            "metadata":{"kernelspec":{"name":"python3","display_name":"Python 3"}}})";
        // Three cells give "3 cells", and the types line counts code 2 and markdown 1; the kernel
        // shows display_name ("Python 3") rather than name when both are present.
        QTest::newRow("notebook") << "ipynb" << "" << "json" << nb
            << Summary{{"Notebook", "3 cells"}, {"类型", "code 2, markdown 1"}, {"Kernel", "Python 3"}};
        // The extension is empty, so only the mime marks this as a notebook. A cell with no
        // cell_type counts as "unknown", and with only a name in kernelspec the kernel is "ir".
        QTest::newRow("notebook by mime, kernel name, unknown cell")
            << "" << "application/x-ipynb+json" << "json"
            << R"({"cells":[{"source":[]},{"cell_type":"raw"}],"metadata":{"kernelspec":{"name":"ir"}}})"
            << Summary{{"Notebook", "2 cells"}, {"类型", "unknown 1, raw 1"}, {"Kernel", "ir"}};
        // No cells gives "0 cells" and 未知 for the types; with no kernelspec the kernel comes from
        // language_info.name.
        QTest::newRow("notebook language name, no cells")
            << "ipynb" << "" << "json" << R"({"cells":[],"metadata":{"language_info":{"name":"julia"}}})"
            << Summary{{"Notebook", "0 cells"}, {"类型", "未知"}, {"Kernel", "julia"}};
        // When "cells" is an object rather than an array, the generic JSON object summary is used
        // instead: two keys, listed in source order.
        QTest::newRow("notebook without cells array is JSON")
            << "ipynb" << "" << "json" << R"({"cells":{"a":1},"nbformat":4})"
            << Summary{{"结构", "Object"}, {"键", "2"}, {"预览", "cells, nbformat"}};
        QTest::newRow("notebook that is not JSON") << "ipynb" << "" << "json" << "{cells: [" << Summary{};
        // Breaks are \r\n, \r and \n, and blank or whitespace-only lines are not counted, which
        // leaves four lines. Three of them parse; the string "s" parses but only object and array
        // are tallied.
        QTest::newRow("ndjson with a broken line and blanks")
            << "ndjson" << "" << "json" << "{\"a\":1}\r\n\r\n[1]\r{broken\n  \n\"s\"\n"
            << Summary{{"NDJSON", "4 lines"}, {"可解析", "3"}, {"类型", "object 1, array 1"}};
        // Only top-level entries count (3); the nested array in the object does not, and the
        // surrounding spaces are accepted.
        QTest::newRow("json array") << "json" << "" << "json" << " [1, {\"a\": [2]}, \"x\"] "
            << Summary{{"结构", "Array"}, {"条目", "3"}};
        // Ten pairs with "b" repeated give 9 distinct keys. Index-like keys "1" and "2" come first
        // in ascending order, the rest follow in first-seen order, and the preview stops at eight,
        // so "g" is dropped.
        QTest::newRow("json object keys: index keys first, duplicates once, eight shown")
            << "json" << "" << "json" << R"({"b":1,"2":1,"a":1,"1":1,"b":2,"c":1,"d":1,"e":1,"f":1,"g":1})"
            << Summary{{"结构", "Object"}, {"键", "9"}, {"预览", "1, 2, b, a, c, d, e, f"}};
        QTest::newRow("json empty object") << "json" << "" << "json" << "{}"
            << Summary{{"结构", "Object"}, {"键", "0"}, {"预览", "无键"}};
        // A top-level scalar yields just one item naming its type in lower case.
        QTest::newRow("json scalar") << "json" << "" << "json" << "\"x\"" << Summary{{"结构", "string"}};
        // Parsing is strict JSON even for the json5 key: unquoted keys, trailing commas, leading
        // zeros and a raw tab inside a string all give no summary.
        QTest::newRow("json5 parsed strictly") << "json5" << "" << "json5" << "{a: 1}" << Summary{};
        QTest::newRow("trailing comma fails") << "json" << "" << "json" << "[1,]" << Summary{};
        QTest::newRow("leading zero fails") << "json" << "" << "json" << "[01]" << Summary{};
        QTest::newRow("control character fails") << "json" << "" << "json" << "[\"a\tb\"]" << Summary{};
        // The language key decides; valid JSON text under key "none" still yields nothing.
        QTest::newRow("other kinds have none") << "txt" << "text/plain" << "none" << "[1]" << Summary{};
    }
    void summaries() {
        QFETCH(QString, extension);
        QFETCH(QString, mime);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(Summary, expected);
        QCOMPARE(flat(summarizeStructure(text, extension, mime, key)), expected);
    }

    void ndjsonSampleIsFirstThousandLines() {
        QString text;
        for (int i = 0; i < 5000; ++i) text += (i == 500 ? QString("{oops") : QString("{\"i\":%1}").arg(i)) + "\n";
        QCOMPARE(flat(summarizeNdjson(text)),
                 (Summary{{"NDJSON", "5000 lines"}, {"可解析", "999"}, {"类型", "object 999, array 0"}}));
    }

    void deepNestingDoesNotCrash() {
        const int depth = 100000;
        // A balanced nesting 100000 deep still summarizes as one top-level entry, and the same
        // depth left unclosed gives an empty summary.
        const QString deep = QString(depth, '[') + QString(depth, ']');
        QCOMPARE(flat(summarizeJson(deep)), (Summary{{"结构", "Array"}, {"条目", "1"}}));
        QVERIFY(summarizeJson(QString(depth, '[')).isEmpty());
        QString objects;
        for (int i = 0; i < depth; ++i) objects += "{\"a\":";
        objects += "1" + QString(depth, '}');
        // 100000 nested objects are not a notebook, so summarizeNotebook falls back to the JSON
        // summary, whose first value is "Object".
        QCOMPARE(summarizeNotebook(objects).first().value, QString("Object"));
    }
};

QTEST_GUILESS_MAIN(TestStructureSummary)
#include "tst_structuresummary.moc"
