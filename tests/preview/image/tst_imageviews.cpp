// The image viewer in a scene: each format reaches the "image" renderer and shows; the toolbar's
// zoom follows the commands; the inline controls, Ctrl+wheel against the wheel alone and dragging
// act on the picture; a broken picture shows the failure card and the panel with its commands
// gone; animations play. With LUMOVA_SCREENSHOT_DIR set, each state is saved as a PNG.

#include "ImageFixtures.h"

#include "preview/engine/FileViewer.h"
#include "preview/image/ImageRenderer.h"
#include "SceneSupport.h"
#include "tools/service/DemoPictures.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumova_Preview_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_ImagePlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(image)

using namespace lumova::preview;
using namespace lumova::test;

class TestImageViews : public QObject {
    Q_OBJECT
private slots:
    // Writes every fixture once into m_dir before any test runs; the tests then load them by file
    // name through load(). The same 640 x 420 picture is encoded as PNG, JPEG, TIFF and HEIC, so
    // the format rows show comparable content.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QImage photo = testPicture({640, 420});
        write("photo.png", encode(photo, "png"));
        write("photo.jpg", encode(photo, "jpeg", 90));
        QList<QImage> frames;
        // Four 160 x 100 frames that differ only by mirroring: i % 2 flips horizontally and i / 2
        // vertically, so i = 0..3 gives unflipped, horizontal, vertical and both.
        for (int i = 0; i < 4; ++i) frames.append(testPicture({160, 100}).mirrored(i % 2, i / 2));
        write("anim.gif", lumova::service::encodeAnimatedGif(frames, 5));
        write("scan.tif", lumova::service::encodeTiff(photo));
        write("photo.heic", lumova::service::encodeHeif(photo, 70));
        write("logo.svg", lumova::service::demoSvg(QStringLiteral("logo")));
        // Seventeen bytes that are not a picture, used by brokenPictureShowsFailureCard to reach
        // the failure path.
        write("broken.png", QByteArray("\x13\x37 not a picture", 17));
    }

    // Each row names a fixture, the theme, and whether the viewer gets a toolbar; without a
    // toolbar the picture carries its own inline controls instead.
    void formats_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("toolbar");
        QTest::newRow("png-light") << "photo.png" << "light" << true;
        QTest::newRow("jpeg-dark") << "photo.jpg" << "dark" << true;
        QTest::newRow("gif-light-inline-controls") << "anim.gif" << "light" << false;
        QTest::newRow("tiff-dark-inline-controls") << "scan.tif" << "dark" << false;
        QTest::newRow("heic-light") << "photo.heic" << "light" << true;
        QTest::newRow("svg-dark") << "logo.svg" << "dark" << true;
    }
    void formats() {
        QFETCH(QString, file);
        QFETCH(QString, theme);
        QFETCH(bool, toolbar);
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, file, theme, toolbar);
        QVERIFY(window);
        FileViewer* viewer = viewerOf(window);
        // The instance appears some time after the scene loads, so it is polled rather than
        // checked once.
        QTRY_VERIFY(viewer->currentInstance());
        QCOMPARE(viewer->rendererName(), QStringLiteral("image"));
        auto* image = qobject_cast<ImageInstance*>(viewer->currentInstance());
        QVERIFY(image);
        // Prints the failure text when a format that should decode does not.
        QVERIFY2(image->isAvailable(), qPrintable(image->failure()));
        QVERIFY(image->item());
        QVERIFY(!find(image, "ofv-image-info")->isVisible());   // hidden until asked for
        // Inline controls and the toolbar exclude each other: the controls show exactly when no
        // toolbar was asked for.
        QCOMPARE(find(image, "ofv-image-controls")->isVisible(), !toolbar);
        auto* content = find(image, "ofv-image-content");
        // The content must have been laid out at a real size, not left near zero before the
        // picture arrived.
        QVERIFY(content->width() > 100 && content->height() > 60);
        if (toolbar) {
            // Polled because the toolbar model picks up the zoom only once the picture is ready;
            // one zoom-in then adds a quarter, 100% to 125%.
            QTRY_COMPARE(viewer->toolbarModel()->zoomLabel(), QStringLiteral("100%"));
            QVERIFY(viewer->command(QStringLiteral("zoom-in")));
            QCOMPARE(viewer->toolbarModel()->zoomLabel(), QStringLiteral("125%"));
        }
        saveScreenshot(window, QStringLiteral("image-%1").arg(QString::fromLatin1(QTest::currentDataTag())), 100);
    }

    void inlineControlsWheelAndDrag() {
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, QStringLiteral("photo.png"), QStringLiteral("light"), false);
        // Waits for exposure so the synthetic clicks, wheel events and drag below land on laid-out
        // items.
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        FileViewer* viewer = viewerOf(window);
        QTRY_VERIFY(viewer->currentInstance());
        auto* image = qobject_cast<ImageInstance*>(viewer->currentInstance());
        // The view state holds the zoom, rotation and pan that the inline buttons, the wheel and
        // the drag all change, so each step's effect is read there.
        ImageViewState* view = image->view();

        // Zoom-in adds 0.25 and rotate turns a quarter clockwise; the zoom readout in the controls
        // follows as "125%".
        click(window, find(image, "ofv-image-zoom-in"));
        QCOMPARE(view->zoom(), 1.25);
        click(window, find(image, "ofv-image-rotate"));
        QCOMPARE(view->rotation(), 90);
        QCOMPARE(find(image, "ofv-image-zoom")->property("text").toString(), QStringLiteral("125%"));
        // One click on reset clears both zoom and rotation.
        click(window, find(image, "ofv-image-reset"));
        QCOMPARE(view->zoom(), 1.0);
        QCOMPARE(view->rotation(), 0);

        QQuickItem* stage = find(image, "ofv-image-stage");
        const QPointF centre = stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2));
        // A wheel notch without a modifier leaves the zoom alone; the same notch with Ctrl adds
        // 0.1, taking 1.0 to 1.1.
        wheel(window, centre, Qt::NoModifier);
        QCOMPARE(view->zoom(), 1.0);
        wheel(window, centre, Qt::ControlModifier);
        QCOMPARE(view->zoom(), 1.1);

        // The drag starts on the press; the 30 x 20 pixel move becomes the pan unchanged even
        // though the zoom is now 1.1.
        QTest::mousePress(window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY(view->isDragging());
        QTest::mouseMove(window, (centre + QPointF(30, 20)).toPoint());
        QTest::mouseRelease(window, Qt::LeftButton, {}, (centre + QPointF(30, 20)).toPoint());
        QVERIFY(!view->isDragging());
        QCOMPARE(QPointF(view->panX(), view->panY()), QPointF(30, 20));

        // The info panel starts hidden (see formats) and the toggle shows it.
        click(window, find(image, "ofv-image-info-toggle"));
        QVERIFY(find(image, "ofv-image-info")->isVisible());
        saveScreenshot(window, QStringLiteral("image-info-panel"), 100);
    }

    // Both layouts: with the toolbar the commands must be refused, and with inline controls the
    // zoom-in button must also be disabled.
    void brokenPictureShowsFailureCard_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("toolbar");
        QTest::newRow("light-toolbar") << "light" << true;
        QTest::newRow("dark-inline-controls") << "dark" << false;
    }
    void brokenPictureShowsFailureCard() {
        QFETCH(QString, theme);
        QFETCH(bool, toolbar);
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, QStringLiteral("broken.png"), theme, toolbar);
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        FileViewer* viewer = viewerOf(window);
        QTRY_VERIFY(viewer->currentInstance());
        auto* image = qobject_cast<ImageInstance*>(viewer->currentInstance());
        QVERIFY(image && !image->isAvailable());
        // With nothing decoded, every zoom and rotate command is refused and the toolbar model
        // reports no zoom.
        for (const char* c : {"zoom-in", "zoom-out", "zoom-reset", "rotate-right", "rotate-left"})
            QVERIFY(!viewer->canCommand(QString::fromLatin1(c)));
        QVERIFY(!viewer->toolbarModel()->zoom());
        // The info panel and the fallback card take the place of the stage; unlike a working
        // picture, the info panel is visible from the start.
        QVERIFY(find(image, "ofv-image-info")->isVisible());
        QVERIFY(find(image, "ofv-fallback")->isVisible());
        QVERIFY(!find(image, "ofv-image-stage")->isVisible());
        if (!toolbar) QVERIFY(!find(image, "ofv-image-zoom-in")->isEnabled());
        // The link asks the engine for its download (kept from the engine here: it opens a dialog).
        QObject::disconnect(image, &RenderInstance::downloadRequested, viewer, nullptr);
        // Once the viewer is disconnected only the spy sees the request, so one click gives
        // exactly one emission.
        QSignalSpy download(image, &RenderInstance::downloadRequested);
        click(window, find(image, "ofv-fallback-download"));
        QCOMPARE(download.count(), 1);
        saveScreenshot(window, QStringLiteral("image-failure-%1").arg(QString::fromLatin1(QTest::currentDataTag())), 100);
    }

    void animationPlays() {
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, QStringLiteral("anim.gif"), QStringLiteral("light"), true);
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        FileViewer* viewer = viewerOf(window);
        QTRY_VERIFY(viewer->currentInstance());
        auto* image = qobject_cast<ImageInstance*>(viewer->currentInstance());
        // The GIF fixture must be decoded as an animation, not only as its first frame.
        QVERIFY(image->picture() && image->picture()->isAnimated());
        QTRY_VERIFY(image->picture()->shownFrames() > 5);   // round the four frames and on
    }

private:
    // Builds a window holding a single FileViewerElement for one fixture: %1 is the fixture's file
    // URL, %2 the theme, and %3 either false or an object literal turning on zoom and rotate,
    // wrapped in parentheses so QML reads it as an expression. Returns loadScene's window, which
    // callers check for null.
    QQuickWindow* load(QQmlApplicationEngine& engine, const QString& file, const QString& theme, bool toolbar) {
        const QString qml = QStringLiteral(R"(
            import QtQuick
            import Lumova.Preview.Engine
            Window {
                width: 900; height: 640; visible: true
                property alias element: element
                FileViewerElement {
                    id: element
                    anchors.fill: parent
                    files: ['%1']
                    plugins: ["image"]
                    theme: "%2"
                    toolbar: %3
                }
            })").arg(QUrl::fromLocalFile(m_dir.filePath(file)).toString(), theme,
                     toolbar ? QStringLiteral("({ zoom: true, rotate: true })") : QStringLiteral("false"));
        return loadScene(engine, qml);
    }
    static FileViewer* viewerOf(QQuickWindow* window) {
        // Reaches the FileViewer through the window's element alias and then the element's viewer
        // property; there is no null check, so both must exist.
        return window->property("element").value<QQuickItem*>()->property("viewer").value<FileViewer*>();
    }
    static QQuickItem* find(ImageInstance* image, const char* name) {
        // Checks the instance's root item itself first, because findChild searches only
        // descendants; a missing name aborts the run with qFatal instead of returning null.
        auto* item = image->item()->objectName() == QLatin1String(name)
                         ? image->item()
                         : image->item()->findChild<QQuickItem*>(QString::fromLatin1(name));
        if (!item) qFatal("no item %s", name);
        return item;
    }
    static void click(QQuickWindow* window, QQuickItem* item) {
        // Clicks the centre of the item after converting it to window coordinates, so the click
        // lands wherever the item sits in the scene.
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    static void wheel(QQuickWindow* window, QPointF at, Qt::KeyboardModifiers modifiers) {
        // One notch up: an angle delta of 120 on the y axis, no pixel delta, not inverted.
        // sendEvent delivers it synchronously, so the zoom can be checked on the next line.
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &event);
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Lives as long as the test object, so the fixtures from initTestCase stay on disk for every
    // test function.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestImageViews)
#include "tst_imageviews.moc"
