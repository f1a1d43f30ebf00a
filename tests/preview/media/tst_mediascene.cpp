// The media player window and the video renderer in a scene, offscreen: a small generated video
// reaches the playing state; the volume and mute rules; Escape leaves the substitute fullscreen,
// then closes; a failed share shows its toast; an audio file shows the bars; a file the player
// cannot decode becomes the fallback card with the container panel. With LUMOVA_SCREENSHOT_DIR
// set, each state is saved as a PNG.

#include "core/Toasts.h"
#include "host/files/ShareService.h"
#include "preview/engine/FileViewer.h"
#include "preview/media/MediaPlayerState.h"
#include "preview/media/VideoFrameItem.h"
#include "preview/media/VideoRenderer.h"
#include "FakeClock.h"
#include "SceneSupport.h"
#include "tools/service/MjpegAvi.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>

// The Lumova QML modules are imported as static plugins so that the QML in loadPlayer and
// loadViewer can resolve Lumova.Preview.Engine and Lumova.Preview.Media.
Q_IMPORT_QML_PLUGIN(Lumova_Preview_EnginePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Preview_MediaPlugin)
LUMOVA_IMPORT_PREVIEW_RENDERER(video)

using namespace lumova;
using namespace lumova::preview;
using namespace lumova::test;

namespace {

// A mono 16-bit PCM WAV of a rising tone.
QByteArray toneWav(double seconds, int rate = 22050) {
    // With 3 s at 22050 Hz this gives 66150 samples, at 2 bytes each 132300 bytes of data.
    const int samples = int(seconds * rate);
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // A phase of 2π(330 + 110t)t gives an instantaneous frequency of 330 + 220t Hz, so the
        // tone rises from 330 Hz to 990 Hz over 3 s. An amplitude of 9000 stays well inside the
        // qint16 range.
        qToLittleEndian<qint16>(qint16(9000 * std::sin(2 * M_PI * (330 + 110 * t) * t)), pcm.data() + 2 * i);
    }
    QByteArray wav;
    auto u32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    // The RIFF size counts everything after its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and
    // 8 for the data header make 36, plus the samples.
    wav.append("RIFF"); u32(36 + pcm.size()); wav.append("WAVEfmt ");
    // The fmt chunk is 16 bytes long. Its fields are format 1 (PCM), one channel, the sample rate,
    // a byte rate of rate × 2, a block alignment of 2 bytes and 16 bits per sample.
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    wav.append("data"); u32(pcm.size()); wav.append(pcm);
    return wav;
}

// canShare reports true so the share button is usable. share then records each request and answers
// its callback with a refusal message.
class FailingShare final : public IShare {
public:
    bool canShare() const override { return true; }
    void share(const ShareRequest& request, Done done) override {
        requests.append(request);
        // The message passed to done comes back in the toast text checked by
        // shareFailureShowsToast.
        done(QStringLiteral("系统拒绝了分享"));
    }
    QList<ShareRequest> requests;
};

}  // namespace

class TestMediaScene : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Thirty generated frames of 320×180. The scene tests later expect that frame size and a
        // total time of 0:03 for this clip.
        write("clip.avi", mjpegavi::write(mjpegavi::demoFrames(QSize(320, 180), 30), 10, 80));
        write("tone.wav", toneWav(3));
        // A DASH manifest, which the renderer turns into the card from its type, without trying to
        // play it.
        write("manifest.mpd", "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
                              "mediaPresentationDuration=\"PT1M4S\"><Period><AdaptationSet>"
                              "<Representation id=\"1\" bandwidth=\"800000\"/></AdaptationSet></Period></MPD>\n");
        // The length is explicit because of the embedded nulls. The file is named .mp4, so it is
        // routed as playable, but its header is followed only by 4096 filler bytes, so the backend
        // has nothing to decode.
        write("broken.mp4", QByteArray("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24) + QByteArray(4096, '\x5a'));
    }

    void videoPlaysOffscreen_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void videoPlaysOffscreen() {
        QFETCH(bool, dark);
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadPlayer(engine, "clip.avi", "video/x-msvideo", dark);
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        QQuickItem* root = playerWindow(window);
        auto* player = root->property("player").value<QMediaPlayer*>();
        QVERIFY(player);
        // Loading runs in the media backend, so the test polls for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
        QVERIFY(player->playbackState() != QMediaPlayer::PlayingState);   // opens paused
        QQuickItem* badge = find(window, "mediaPlayBadge");
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->width(), 72.0);
        saveScreenshot(window, QStringLiteral("media-player-video-paused-%1").arg(theme(dark)), 200);

        clickItem(window, badge);
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 5000);
        // A position past 300 ms shows that time really advances, not just that the state flag
        // changed.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 300, 5000);
        QVERIFY(!badge->isVisible());
        // The software scene graph shows the frames as pictures.
        auto* frames = find(window, "mediaVideo")->findChild<VideoFrameItem*>();
        QVERIFY(frames && frames->isVisible());
        QTRY_COMPARE(frames->frameSize(), QSize(320, 180));
        // The total time comes from formatTime and matches the 3 s clip.
        QVERIFY(find(window, "mediaTime")->property("text").toString().endsWith(QStringLiteral(" / 0:03")));
        saveScreenshot(window, QStringLiteral("media-player-video-playing-%1").arg(theme(dark)));

        // A click on the picture pauses.
        clickItem(window, find(window, "mediaVideoStage"));
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::PausedState);
        QVERIFY(badge->isVisible());
    }

    // Uses the same light and dark rows as the video test.
    void audioShowsBars_data() { videoPlaysOffscreen_data(); }
    void audioShowsBars() {
        QFETCH(bool, dark);
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadPlayer(engine, "tone.wav", "audio/wav", dark);
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        QQuickItem* root = playerWindow(window);
        auto* player = root->property("player").value<QMediaPlayer*>();
        QQuickItem* box = find(window, "media-preview-modal");
        QCOMPARE(box->property("kind").toString(), QStringLiteral("audio"));
        // The audio box is 420 px wide, and it has no fullscreen button.
        QCOMPARE(box->width(), 420.0);
        QVERIFY(!find(window, "mediaFullscreen")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(player->mediaStatus() == QMediaPlayer::LoadedMedia, 10000);
        // Paused: every bar is 10 % of the 40 px box.
        QQuickItem* bar = find(window, "mediaAudioBar");
        QCOMPARE(bar->height(), 4.0);
        saveScreenshot(window, QStringLiteral("media-player-audio-paused-%1").arg(theme(dark)), 100);

        clickItem(window, find(window, "mediaPlayPause"));
        QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PlayingState, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 200, 5000);
        // While playing, a bar ranges from 10 % to 40 % of the 40 px box, which is 4 to 16 px,
        // matching barHeight's span from 10 to 10 + 30.
        QVERIFY(bar->height() >= 4.0 && bar->height() <= 16.0);
        QCOMPARE(find(window, "mediaPlayPause")->property("text").toString(), QStringLiteral("暂停"));
        QTest::mouseMove(window, QPoint(4, 4));   // no tooltip in the picture
        saveScreenshot(window, QStringLiteral("media-player-audio-playing-%1").arg(theme(dark)), 300);
    }

    // Dragging the volume to 0 shows the muted icon; the mute button then restores volume 1.
    void volumeAndMute() {
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadPlayer(engine, "tone.wav", "audio/wav", false);
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        auto* rules = playerWindow(window)->property("rules").value<MediaPlayerState*>();
        QQuickItem* slider = find(window, "mediaVolume");
        QQuickItem* mute = find(window, "mediaMute");
        // The press lands 4 px inside the right end so it hits the slider. Five moves then carry
        // it to the left edge, so the slider sees a drag rather than a jump.
        const QPoint right = slider->mapToScene(QPointF(slider->width() - 4, slider->height() / 2)).toPoint();
        const QPoint left = slider->mapToScene(QPointF(0, slider->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, right);
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(window, right + (left - right) * step / 5);
        QTest::mouseRelease(window, Qt::LeftButton, {}, left);
        QCOMPARE(rules->volume(), 0.0);
        QVERIFY(rules->isMuted());
        QVERIFY(rules->showsMuted());
        QCOMPARE(mute->property("text").toString(), QStringLiteral("取消静音"));

        clickItem(window, mute);
        // The volume was 0 when muted, so unmuting sets 1.0. In the rules test, unmuting from 0.05
        // kept 0.05.
        QCOMPARE(rules->volume(), 1.0);
        QVERIFY(!rules->isMuted());
        QCOMPARE(mute->property("text").toString(), QStringLiteral("静音"));
        QCOMPARE(slider->property("value").toDouble(), 1.0);
    }

    // The fullscreen button falls back to the substitute where real fullscreen is not allowed;
    // Escape leaves it, a second Escape closes the window.
    void escapeStepsOutOfSubstituteFullscreen() {
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadPlayer(engine, "clip.avi", "video/x-msvideo", false);
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        // The window must be active before the Escape key clicks below can reach it.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QQuickItem* box = find(window, "media-preview-modal");
        QCOMPARE(box->width(), 850.0);   // min(85 % of 1000, 900)
        clickItem(window, find(window, "mediaFullscreen"));
        auto* rules = playerWindow(window)->property("rules").value<MediaPlayerState*>();
        QVERIFY(rules->isSubstituteFullscreen());
        // The substitute fullscreen fills the whole 1000×700 window.
        QCOMPARE(box->width(), 1000.0);
        QCOMPARE(box->height(), 700.0);
        QCOMPARE(find(window, "mediaVideoStage")->height(), 590.0);   // 100vh − 110 px
        saveScreenshot(window, QStringLiteral("media-player-substitute-fullscreen"), 100);

        QTest::keyClick(window, Qt::Key_Escape);
        // The first Escape only leaves the substitute fullscreen, and the box returns to 850.
        QVERIFY(!rules->isSubstituteFullscreen());
        QCOMPARE(box->width(), 850.0);
        QVERIFY(!window->property("closed").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(window->property("closed").toBool());
    }

    void overlayClickCloses() {
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadPlayer(engine, "tone.wav", "audio/wav", false);
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        clickItem(window, find(window, "media-preview-modal"));   // the box keeps its clicks
        QVERIFY(!window->property("closed").toBool());
        // A click near the corner lands on the overlay outside the box and requests the close.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(window->property("closed").toBool());
    }

    // "分享" reads the file and hands it to the share service; a refusal becomes the toast.
    void shareFailureShowsToast() {
        FakeClock clock;
        Toasts toasts(&clock);
        FailingShare sheet;
        ShareService service(&sheet, &toasts, &clock, {});
        // The handler is static and captures the local service by reference, so it is cleared
        // below as soon as the toast has arrived.
        MediaPlayerState::setShareHandler([&service](const QUrl& address, const QString& name, const QString& mime) {
            service.shareAddress(address, name, mime);
        });
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadPlayer(engine, "tone.wav", "audio/wav", false);
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        clickItem(window, find(window, "mediaShare"));
        // Polled, because the click reaches the service and its toast through the event loop.
        QTRY_COMPARE(toasts.rowCount(), 1);
        MediaPlayerState::setShareHandler({});
        // The toast text is the failure prefix followed by the message FailingShare returned.
        QCOMPARE(toasts.data(toasts.index(0), Toasts::TextRole).toString(), QStringLiteral("分享失败：系统拒绝了分享"));
        QCOMPARE(toasts.data(toasts.index(0), Toasts::KindRole).toString(), QStringLiteral("error"));
        // Exactly one request was made, carrying the file's name and type.
        QCOMPARE(sheet.requests.size(), 1);
        QCOMPARE(sheet.requests.first().title, QStringLiteral("tone.wav"));
        QCOMPARE(sheet.requests.first().files.value(0).name, QStringLiteral("tone.wav"));
        QCOMPARE(sheet.requests.first().files.value(0).mimeType, QStringLiteral("audio/wav"));
    }

    // In the preview engine: a file the backend cannot decode becomes the card with the panel,
    // and the toolbar's zoom goes; a DASH manifest is the card at once.
    void rendererFallsBackToTheCard_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("theme");
        QTest::newRow("undecodable-light") << "broken.mp4" << "" << "light";
        QTest::newRow("dash-dark") << "manifest.mpd" << "application/dash+xml" << "dark";
    }
    void rendererFallsBackToTheCard() {
        QFETCH(QString, file);
        QFETCH(QString, mime);
        QFETCH(QString, theme);
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadViewer(engine, file, mime, theme);
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        // The window's element alias exposes the FileViewerElement, whose viewer property is the
        // FileViewer under test.
        auto* viewer = window->property("element").value<QQuickItem*>()->property("viewer").value<FileViewer*>();
        QTRY_VERIFY(viewer->currentInstance());
        QCOMPARE(viewer->rendererName(), QStringLiteral("video"));
        auto* video = qobject_cast<VideoInstance*>(viewer->currentInstance());
        QVERIFY(video && find(window, "ofv-video-container"));
        // A QPointer, because the card replaces the player and the player may be deleted during
        // the wait. The failure message reads its status and error only while it still exists.
        const QPointer<QMediaPlayer> player = find(window, "ofv-video-container")->findChild<QMediaPlayer*>();
        // Up to 15 s for the backend to give up on the file.
        QTRY_VERIFY2_WITH_TIMEOUT(!video->isAvailable(),
                                  qPrintable(player ? QStringLiteral("status %1, error %2").arg(player->mediaStatus()).arg(player->errorString())
                                                    : QString()),
                                  15000);
        // The container inspection finishes on its own, so the test waits for it before checking
        // the panel.
        QTRY_VERIFY(video->isInspected());
        QTRY_VERIFY(find(window, "ofv-fallback") && find(window, "ofv-fallback")->isVisible());
        QVERIFY(find(window, "ofv-media-info")->isVisible());
        // find returns null for a missing item, so this passes only once the player item has been
        // removed.
        QVERIFY(!find(window, "ofv-media"));   // the player is gone
        // Once the card shows, the viewer accepts no zoom command.
        QVERIFY(!viewer->command(QStringLiteral("zoom-in")));
        QVERIFY(find(window, "ofv-fallback-title")->property("text").toString().startsWith(
            QStringLiteral("当前浏览器不支持直接播放该视频格式 (")));
        // The screenshot name includes the row's data tag, so each row saves its own picture.
        saveScreenshot(window, QStringLiteral("video-fallback-card-%1").arg(QString::fromLatin1(QTest::currentDataTag())), 100);
    }

    void rendererPlays() {
        QQmlApplicationEngine engine;
        QQuickWindow* window = loadViewer(engine, "clip.avi", "", "light");
        QVERIFY(window && QTest::qWaitForWindowExposed(window));
        auto* viewer = window->property("element").value<QQuickItem*>()->property("viewer").value<FileViewer*>();
        QTRY_VERIFY(viewer->currentInstance());
        auto* video = qobject_cast<VideoInstance*>(viewer->currentInstance());
        QVERIFY(video && video->isAvailable());
        QVERIFY(find(window, "ofv-media") && find(window, "ofv-media-info"));
        QVERIFY(!find(window, "ofv-media-info")->isVisible());
        // Polled until the new instance has reported its starting zoom.
        QTRY_COMPARE(viewer->toolbarModel()->zoomLabel(), QStringLiteral("100%"));
        QVERIFY(viewer->command(QStringLiteral("zoom-in")));
        // One zoom step of 0.25 from 1.0 shows as 125%.
        QCOMPARE(viewer->toolbarModel()->zoomLabel(), QStringLiteral("125%"));
        QVERIFY(viewer->command(QStringLiteral("rotate-right")));
        // The rotate command turns the ofv-media item itself.
        QCOMPARE(find(window, "ofv-media")->rotation(), 90.0);
        clickItem(window, find(window, "mediaPlayPause"));
        const QPointer<QMediaPlayer> player =
            find(window, "ofv-video-container")->findChild<QMediaPlayer*>(QStringLiteral("ofv-media-player"));
        QVERIFY(player);
        // If the player has been deleted, StoppedState is compared instead, so the check fails
        // rather than using a null pointer.
        QTRY_COMPARE_WITH_TIMEOUT(player ? player->playbackState() : QMediaPlayer::StoppedState,
                                  QMediaPlayer::PlayingState, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player && player->position() > 300, 5000);
        // On failure the instance's own failure text becomes the message.
        QVERIFY2(video->isAvailable(), qPrintable(video->failure()));
        QCOMPARE(find(window, "mediaPlayPause")->property("text").toString(), QStringLiteral("暂停"));
        saveScreenshot(window, QStringLiteral("video-renderer-playing"));
    }

private:
    static QString theme(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

    QQuickWindow* loadPlayer(QQmlApplicationEngine& engine, const char* file, const char* mime, bool dark) {
        // QString::arg with several arguments fills every occurrence of each marker, so %4 sets
        // the theme in all three places. The eight rectangles behind the player give the overlay
        // some content to cover. With allowRealFullscreen off, the fullscreen button uses the
        // substitute, and closing only sets the closed flag that the tests read.
        const QString qml = QStringLiteral(R"(
            import QtQuick
            import Lumova.Preview.Media
            Window {
                id: win
                width: 1000; height: 700; visible: true
                color: %4 ? "#111318" : "#f4f5f8"
                property bool closed: false
                Column {
                    x: 40; y: 40; spacing: 14
                    Repeater {
                        model: 8
                        Rectangle { width: 620; height: 56; radius: 10; color: %4 ? "#1f232c" : "#ffffff" }
                    }
                }
                MediaPlayerWindow {
                    objectName: "playerWindow"
                    anchors.fill: parent
                    filename: "%1"
                    mimeType: "%2"
                    src: "%3"
                    dark: %4
                    allowRealFullscreen: false
                    onCloseRequested: win.closed = true
                }
            })").arg(QString::fromLatin1(file), QString::fromLatin1(mime),
                     QUrl::fromLocalFile(m_dir.filePath(QString::fromLatin1(file))).toString(),
                     dark ? QStringLiteral("true") : QStringLiteral("false"));
        return loadScene(engine, qml);
    }
    QQuickWindow* loadViewer(QQmlApplicationEngine& engine, const QString& file, const QString& mime,
                             const QString& theme) {
        // Only the video plugin is loaded, so rendererName is video. The zoom and rotate toolbar
        // entries let the viewer accept zoom-in and rotate-right.
        const QString qml = QStringLiteral(R"(
            import QtQuick
            import Lumova.Preview.Engine
            Window {
                width: 900; height: 600; visible: true
                property alias element: element
                FileViewerElement {
                    id: element
                    anchors.fill: parent
                    files: [{ file: '%1', mimeType: '%2' }]
                    plugins: ["video"]
                    theme: "%3"
                    toolbar: ({ zoom: true, rotate: true })
                }
            })").arg(QUrl::fromLocalFile(m_dir.filePath(file)).toString(), mime, theme);
        return loadScene(engine, qml);
    }
    static QQuickItem* playerWindow(QQuickWindow* window) { return find(window, "playerWindow"); }
    // Looks up an item by name under the window's content item; the tests treat a null result as
    // the item being absent.
    static QQuickItem* find(QQuickWindow* window, const char* name) {
        return findItem(window->contentItem(), QString::fromLatin1(name));
    }
    // The files are written once in initTestCase and shared by every test.
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The directory and its files last as long as the test object.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestMediaScene)
#include "tst_mediascene.moc"
