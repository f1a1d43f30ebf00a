// The Markdown view in a scene: a settings link alone becomes the action button that asks for the
// settings tab; an image opens the zoom overlay, which a click on the image keeps open, the
// full-screen button toggles and a click outside closes; a chart fence streamed character by
// character never shows the error state before it closes.

#include "ClientFixture.h"
#include "SceneSupport.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/markdown/MarkdownImages.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"

#include <QBuffer>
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
};

QTEST_MAIN(TestMarkdownScene)
#include "tst_messagemarkdown_scene.moc"
