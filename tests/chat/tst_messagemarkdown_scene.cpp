// The Markdown view in a scene: a settings link alone becomes the action button that asks for the
// settings tab; an image opens the zoom overlay, which a click on the image keeps open, the
// full-screen button toggles and a click outside closes; a chart fence streamed character by
// character never shows the error state before it closes; a long finished answer draws its prose
// runs only near the viewport, lays each out once, and keeps selection, copy and links.

#include "ClientFixture.h"
#include "SceneSupport.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/markdown/MarkdownImages.h"
#include "chat/markdown/MarkdownRunModel.h"
#include "chat/markdown/MessageMarkdown.h"
#include "chat/markdown/ProseRunItem.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChartsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChatPlugin)

using namespace lumova;
using lumova::test::ClientBase;
using lumova::test::saveScreenshot;

namespace {

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

QString pngDataUrl() {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

void click(QQuickWindow* window, QQuickItem* item, QPointF at = {-1, -1}) {
    if (at.x() < 0) at = QPointF(item->width() / 2, item->height() / 2);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(at).toPoint());
}

}  // namespace

class TestMarkdownScene : public QObject {
    Q_OBJECT
private slots:
    void actionsAndZoom() {
        ClientBase client;
        FixedAppearance appearance{false};
        ThemeStore themes{&client.kv, &appearance};
        ConversationStore store{[](const QString&, const QString&, const QJsonValue&, QObject*,
                                   std::function<void(JsonResult)>) {},
                                &client.auth, &client.kv, &client.clock};
        MarkdownImages images({});
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.loadData(QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Chat
            Window {
                width: 700; height: 600; visible: true
                color: Theme.bg
                MarkdownView { objectName: "md"; x: 20; y: 20; width: 640; maxWidth: 640 }
            })").toUtf8());
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* md = findItem(window->contentItem(), QStringLiteral("md"));
        md->setProperty("text", QStringLiteral("请在设置里修改：\n\n[打开设置](lmv://settings/account)\n\n![示意图](") +
                                    pngDataUrl() + QStringLiteral(")\n"));

        QQuickItem* action = nullptr;
        QTRY_VERIFY((action = findItem(window->contentItem(), QStringLiteral("md-action-link"))));
        click(window, action);
        QCOMPARE(store.settingsTabRequest(), QStringLiteral("account"));

        QQuickItem* image = nullptr;
        QTRY_VERIFY((image = findItem(window->contentItem(), QStringLiteral("markdownImageItem"))));
        QTRY_COMPARE(image->width(), 300.0);
        click(window, image);
        QQuickItem* zoomed = nullptr;
        QTRY_VERIFY((zoomed = findItem(window->contentItem(), QStringLiteral("imageZoomImage"))));
        QTRY_VERIFY(zoomed->width() > 0);
        QTest::qWait(300);  // the overlay has settled (icons draw through a layer)
        saveScreenshot(window, QStringLiteral("markdown-image-zoom"));
        click(window, zoomed);  // a click on the image keeps the overlay
        QTest::qWait(50);
        QVERIFY(findItem(window->contentItem(), QStringLiteral("imageZoomImage")));

        QQuickItem* fullscreen = findItem(window->contentItem(), QStringLiteral("imageZoomFullscreen"));
        QVERIFY(fullscreen);
        QCOMPARE(window->width() - (fullscreen->mapToScene(QPointF(fullscreen->width(), 0)).x()), 72.0);
        const qreal before = zoomed->width();
        click(window, fullscreen);
        QTRY_VERIFY(zoomed->width() > before);  // full-window mode fills the window

        click(window, window->contentItem(), QPointF(5, window->height() - 5));  // outside the image
        QTRY_VERIFY(!findItem(window->contentItem(), QStringLiteral("imageZoomImage")));
    }

    // A pretty-printed option streamed a character at a time: many prefixes end in "}" or "]"
    // without being a whole option, yet the block stays "loading" until the fence closes. A
    // closed fence that holds no option shows the error.
    void streamingChartNeverShowsError() {
        ClientBase client;
        FixedAppearance appearance{false};
        ThemeStore themes{&client.kv, &appearance};
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.loadData(QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Chat
            Window {
                width: 700; height: 600; visible: true
                MarkdownView { objectName: "md"; width: 640; maxWidth: 640; streaming: true }
            })").toUtf8());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        QVERIFY(window);
        QQuickItem* md = findItem(window->contentItem(), QStringLiteral("md"));
        QObject* model = md->property("model").value<QObject*>();
        const QString head = QStringLiteral("销量如下：\n\n```echarts\n");
        const QString option = QStringLiteral(
            "{\n  \"title\": {\"text\": \"销量\"},\n  \"legend\": {\"data\": [\"2023\", \"2024\"]},\n"
            "  \"xAxis\": {\"type\": \"category\", \"data\": [\"一月\", \"二月\", \"三月\"]},\n"
            "  \"yAxis\": {},\n  \"series\": [\n    {\"name\": \"2023\", \"type\": \"bar\", \"data\": [5, 20, 36]},\n"
            "    {\"name\": \"2024\", \"type\": \"line\", \"data\": [8, 25, 30]}\n  ]\n}");
        int seen = 0;
        for (qsizetype n = 1; n <= option.size(); ++n) {
            md->setProperty("text", head + option.left(n));
            QMetaObject::invokeMethod(model, "flush");
            QQuickItem* chart = findItem(window->contentItem(), QStringLiteral("chartBlock"));
            QVERIFY(chart);
            const QString state = chart->property("chartState").toString();
            QVERIFY2(state != QLatin1String("error"), qPrintable(option.left(n)));
            ++seen;
        }
        QCOMPARE(seen, option.size());
        md->setProperty("text", head + option + QStringLiteral("\n```\n"));
        QMetaObject::invokeMethod(model, "flush");
        QCOMPARE(findItem(window->contentItem(), QStringLiteral("chartBlock"))->property("chartState").toString(),
                 QStringLiteral("ready"));

        md->setProperty("text", QStringLiteral("```echarts\n[1, 2]\n```\n"));
        QMetaObject::invokeMethod(model, "flush");
        QCOMPARE(findItem(window->contentItem(), QStringLiteral("chartBlock"))->property("chartState").toString(),
                 QStringLiteral("error"));
    }

    // A long finished answer in a scrolling view: each prose run is laid out once; only the runs
    // near the viewport hold painted pixels, and scrolling hands them to the runs that come into
    // view. Text in a run is selected by dragging and copied with Ctrl+C, the selection goes with
    // the focus, and a click on a link in the text opens it.
    void proseRunsDrawNearTheViewport() {
        ClientBase client;
        FixedAppearance appearance{false};
        ThemeStore themes{&client.kv, &appearance};
        ConversationStore store{[](const QString&, const QString&, const QJsonValue&, QObject*,
                                   std::function<void(JsonResult)>) {},
                                &client.auth, &client.kv, &client.clock};
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.loadData(QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Chat
            Window {
                width: 700; height: 500; visible: true
                color: Theme.bg
                Flickable {
                    objectName: "flick"
                    anchors.fill: parent
                    contentHeight: md.height
                    MarkdownView { id: md; objectName: "md"; x: 20; width: 640; maxWidth: 640; viewport: parent.parent }
                }
            })").toUtf8());
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* md = findItem(window->contentItem(), QStringLiteral("md"));
        QQuickItem* flick = findItem(window->contentItem(), QStringLiteral("flick"));
        QString text = QStringLiteral("开头一段，见[设置](lmv://settings/general)页。\n\n");
        for (int i = 0; i < 120; ++i)
            text += QStringLiteral("## 第 %1 节\n\n第 %1 段正文：收入增长，成本持平，详细数据见下表。\n\n```python\nprint(%1)\n```\n\n").arg(i);
        md->setProperty("text", text);
        QTRY_VERIFY(md->height() > 10 * window->height());

        auto runs = [&] {
            QList<QQuickItem*> out;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (item->inherits("lumova::ProseRunItem")) out << item;
                for (QQuickItem* child : item->childItems()) walk(child);
            };
            walk(md);
            std::sort(out.begin(), out.end(), [md](QQuickItem* a, QQuickItem* b) {
                return a->mapToItem(md, QPointF()).y() < b->mapToItem(md, QPointF()).y();
            });
            return out;
        };
        const QList<QQuickItem*> all = runs();
        QVERIFY(all.size() >= 100);
        auto painted = [&] {
            int n = 0;
            for (QQuickItem* run : all) n += run->property("tileHeight").toDouble() > 0 ? 1 : 0;
            return n;
        };
        for (QQuickItem* run : all) QCOMPARE(run->property("layoutCount").toInt(), 1);
        QVERIFY(all.first()->property("tileHeight").toDouble() > 0);
        QVERIFY(all.last()->property("tileHeight").toDouble() == 0);
        QVERIFY2(painted() < 20, qPrintable(QString::number(painted())));

        flick->setProperty("contentY", md->height() - flick->height());
        QTRY_VERIFY(all.last()->property("tileHeight").toDouble() > 0);
        QVERIFY(all.first()->property("tileHeight").toDouble() == 0);
        QVERIFY(painted() < 20);
        for (QQuickItem* run : all) QCOMPARE(run->property("layoutCount").toInt(), 1);
        saveScreenshot(window, QStringLiteral("markdown-prose-runs-end"));

        // Selecting by dragging across the first run's first line, then Ctrl+C.
        flick->setProperty("contentY", 0);
        QQuickItem* first = all.first();
        QTRY_VERIFY(first->property("tileHeight").toDouble() > 0);
        const QPoint from = first->mapToScene(QPointF(1, 8)).toPoint();
        const QPoint to = first->mapToScene(QPointF(60, 8)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window, to);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
        const QString selected = first->property("selectedText").toString();
        QVERIFY2(selected.startsWith(QStringLiteral("开头")), qPrintable(selected));
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);
        saveScreenshot(window, QStringLiteral("markdown-prose-runs-selection"));
        first->setFocus(false);
        QTRY_COMPARE(first->property("selectedText").toString(), QString());

        // The settings link inside the text.
        QPointF link(-1, -1);
        for (qreal x = 0; x < first->width() && link.x() < 0; x += 4) {
            QString at;
            QMetaObject::invokeMethod(first, "linkAt", Q_RETURN_ARG(QString, at), Q_ARG(qreal, x), Q_ARG(qreal, 8));
            if (at == QLatin1String("lmv://settings/general")) link = QPointF(x + 2, 8);
        }
        QVERIFY(link.x() >= 0);
        click(window, first, link);
        QCOMPARE(store.settingsTabRequest(), QStringLiteral("general"));
    }

    // A run that grows block by block while a reply streams is extended in place: it must end up
    // exactly as the same run set at once (block spacing, list indents, heading sizes, text).
    void growingRunMatchesTheWholeRun() {
        MessageMarkdown md;
        md.setText(QStringLiteral("# 标题\n\n第一段，**加粗**和[链接](https://example.com)。\n\n"
                                  "- 列表一\n  - 嵌套项\n- [x] 已完成\n\n## 小节\n\n最后一段比较长，"
                                  "需要折行才能放下，这样可以比较两种做法的高度是否一致。"));
        md.flush();
        MarkdownRunModel runs;
        runs.setSource(&md);
        QCOMPARE(runs.rowCount(), 1);
        const int blocks = runs.data(runs.index(0), MarkdownRunModel::BlockCountRole).toInt();
        QVERIFY(blocks >= 6);
        const QString whole = runs.runHtml(0, blocks);
        ProseRunItem grown, once;
        for (ProseRunItem* item : {&grown, &once}) {
            item->setWidth(260);
            item->setMaxWidth(260);
        }
        int firstLayouts = 0;
        for (int n = 1; n <= blocks; ++n) {
            const QString html = runs.runHtml(0, n);
            QVERIFY2(whole.startsWith(html), qPrintable(QString::number(n)));
            grown.setHtml(html);
            if (n == 1) firstLayouts = grown.layoutCount();
        }
        once.setHtml(whole);
        QVERIFY(once.implicitHeight() > 100);
        QCOMPARE(grown.implicitHeight(), once.implicitHeight());
        QCOMPARE(grown.naturalWidth(), once.naturalWidth());
        QCOMPARE(grown.layoutCount(), firstLayouts);  // later blocks were only appended
        grown.selectAll();
        once.selectAll();
        QCOMPARE(grown.selectedText(), once.selectedText());
    }
};

QTEST_MAIN(TestMarkdownScene)
#include "tst_messagemarkdown_scene.moc"
