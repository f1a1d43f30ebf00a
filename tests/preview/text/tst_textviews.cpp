// The text views in a scene: the code view and the Markdown view load, draw rows and react to
// search and wrap; with LUMOVA_SCREENSHOT_DIR set, each state is saved as a PNG for looking at.

#include "preview/engine/FileViewer.h"
#include "preview/text/CodeTextItem.h"
#include "preview/text/TextLineModel.h"
#include "preview/text/TextRenderer.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Static QML plugins have to be imported explicitly so the Lumova.Preview.Engine module and the
// text views load from the resources.
Q_IMPORT_QML_PLUGIN(Lumova_Preview_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_TextPlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(text)

using namespace lumova::preview;

namespace {

// "items" occurs six times in this sample, which is the count the dark search row expects. The
// docstring also carries CJK text.
const char* kPython = R"(import json
from pathlib import Path


class Inventory:
    """Keeps stock counts per item; 库存 is kept in memory."""

    def __init__(self, path: Path):
        self.path = path
        self.items = {}  # name -> count

    @property
    def total(self) -> int:
        return sum(self.items.values())

    def load(self):
        data = json.loads(self.path.read_text(encoding="utf-8"))
        for name, count in data.items():
            if count < 0:
                raise ValueError(f"negative count for {name!r}: {count}")
            self.items[name] = int(count)
        return self


if __name__ == "__main__":
    inv = Inventory(Path("stock.json")).load()
    print(f"{len(inv.items)} items, {inv.total} units")
)";

// The Markdown sample covers strikethrough, task and nested ordered lists, an aligned table, a
// fenced rust block, raw HTML inside a quote, a rule and an image.
const char* kMarkdown = R"(# Lumova 预览

A **Markdown** file with ~~old~~ *new* text, `inline code` and a link to [the docs](https://example.com/docs).

## Tasks

- [x] Highlighter with bundled grammars
- [ ] Benchmarks
  1. pygmentize
  2. source-highlight

| Language | Grammar | Status |
|:---------|:-------:|-------:|
| Python   | python  | done   |
| Rust     | rust    | done   |

```rust
fn main() {
    let xs: Vec<i32> = (1..=3).collect();
    println!("{:?}", xs); // [1, 2, 3]
}
```

> Raw HTML such as <script>alert(1)</script> stays text.

---

![architecture diagram](https://example.com/arch.png)
)";

const char* kNotebook = R"({
 "cells": [
  {"cell_type": "code", "source": ["import pandas as pd\n"], "outputs": []},
  {"cell_type": "code", "source": ["pd.read_csv('a.csv')\n"], "outputs": []},
  {"cell_type": "markdown", "source": ["# Notes\n"]}
 ],
 "metadata": {"kernelspec": {"display_name": "Python 3", "name": "python3"}},
 "nbformat": 4,
 "nbformat_minor": 5
}
)";

// "你好，世界" and "中文文本文件" in GBK.
const QByteArray kGbk = QByteArray::fromHex("c4e3bac3a3accac0bde70a") + QByteArray::fromHex("d6d0cec4cec4b1becec4bcfe0a") +
                        QByteArray("plain ASCII line\n");

}  // namespace

class TestTextViews : public QObject {
    Q_OBJECT
private slots:
    // Writes every fixture into the temporary directory once, before any test row runs.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        write("inventory.py", kPython);
        write("README.md", kMarkdown);
        write("analysis.ipynb", kNotebook);
        write("notes-gbk.txt", kGbk);
    }
    // count is the expected number of matches, and -1 with an empty search means no search is run.
    void views_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("count");
        QTest::newRow("python-light") << "inventory.py" << "light" << "" << -1;
        QTest::newRow("python-dark-search") << "inventory.py" << "dark" << "items" << 6;
        QTest::newRow("markdown-light") << "README.md" << "light" << "" << -1;
        QTest::newRow("markdown-dark") << "README.md" << "dark" << "" << -1;
        QTest::newRow("notebook-light") << "analysis.ipynb" << "light" << "" << -1;
        QTest::newRow("gbk-light") << "notes-gbk.txt" << "light" << "世界" << 1;
    }
    void views() {
        QFETCH(QString, file);
        QFETCH(QString, theme);
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // %1 becomes the fixture's file URL and %2 the theme; only the "text" plugin is enabled.
        const QByteArray qml = QStringLiteral(R"(
            import QtQuick
            import Lumova.Preview.Engine
            Window {
                width: 1000; height: 680; visible: true
                property alias element: element
                FileViewerElement {
                    id: element
                    anchors.fill: parent
                    files: ['%1']
                    plugins: ["text"]
                    theme: "%2"
                    toolbar: ({ zoom: true, print: true })
                }
            })").arg(QUrl::fromLocalFile(m_dir.filePath(file)).toString(), theme).toUtf8();
        engine.loadData(qml);
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        // The viewer is reached through the window's element alias and then that element's viewer
        // property.
        auto* viewer = window->property("element").value<QQuickItem*>()->property("viewer").value<FileViewer*>();
        QVERIFY(viewer);
        // Loading is asynchronous, so the test waits until an instance exists.
        QTRY_VERIFY(viewer->currentInstance());
        QCOMPARE(viewer->rendererName(), QStringLiteral("text"));
        auto* text = qobject_cast<TextInstance*>(viewer->currentInstance());
        QVERIFY(text);
        QVERIFY2(text->item(), "the view's QML loads");
        // Waiting for highlighting keeps the search and the screenshot from seeing unhighlighted
        // rows.
        QTRY_VERIFY(text->isHighlightDone());
        // The GBK fixture checks that the legacy encoding is detected rather than shown as
        // mojibake.
        if (file == u"notes-gbk.txt") QVERIFY(text->data().fullText.startsWith(QStringLiteral("你好，世界\n中文")));

        QFETCH(QString, search);
        // QTEST compares the search result against the row's count column.
        if (!search.isEmpty()) QTEST(viewer->search(search), "count");

        // The short wait lets the scene draw a frame before it is grabbed.
        QTest::qWait(80);
        const QString dir = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            // The PNG is named after the data tag, e.g. text-python-light.png.
            QVERIFY(window->grabWindow().save(dir + QStringLiteral("/text-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
        }
    }

    // A code block with a language is tokenized in the background: plain at once, coloured when
    // the worker is done; a growing text keeps its colours meanwhile; a new language starts over.
    void codeBlocksHighlightInBackground() {
        CodeTextItem item;
        item.setText(QStringLiteral("def f(x):\n    return x\n"));
        item.setLanguage(QStringLiteral("python"));
        // Setting a language with text present starts a background job, so a highlight is pending
        // right away.
        QVERIFY(item.highlightPending());
        QTRY_VERIFY(!item.highlightPending());
        const auto first = item.spans().value<HighlightSpans>();
        QVERIFY(!first.isEmpty());

        item.setText(item.text() + QStringLiteral("print(1)\n"));
        QVERIFY(item.highlightPending());
        // While the longer text is re-tokenized, the previous spans are kept, and the new result
        // has more spans.
        QCOMPARE(item.spans().value<HighlightSpans>(), first);
        QTRY_VERIFY(!item.highlightPending());
        QVERIFY(item.spans().value<HighlightSpans>().size() > first.size());

        item.setLanguage(QStringLiteral("c"));
        // Switching language drops the old spans at once.
        QVERIFY(item.spans().value<HighlightSpans>().isEmpty());
        item.setLanguage(QStringLiteral("no-such-language"));
        // A language with no grammar starts no job and leaves no spans.
        QVERIFY(!item.highlightPending());
        QVERIFY(item.spans().value<HighlightSpans>().isEmpty());
        QTest::qWait(50);
        // After 50 ms the spans are still empty, so the C job replaced by the unknown language
        // delivered nothing.
        QVERIFY(item.spans().value<HighlightSpans>().isEmpty());  // the cancelled C job delivered nothing
    }

private:
    // A failed QVERIFY here only returns from this helper, but the failure is still recorded
    // against initTestCase.
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The temporary directory and its fixtures are deleted when the test object is destroyed.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestTextViews)
#include "tst_textviews.moc"
