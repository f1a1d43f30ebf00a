/*
 * Tests capturing a poster frame from videos. MJPEG AVI clips of distinct hues are generated in
 * memory and handed to VideoPosters as Base64, data URLs, local files or service paths, and the
 * JPEG that comes back is decoded and compared with the source frames. A Fixture connects
 * VideoPosters to a FakeClock, a per-test cache directory, and a fetch function that serves from a
 * hash, records every URL and can be made never to answer. initTestCase first checks whether the
 * multimedia backend decodes such a clip at all, and the tests that need decoding skip when it
 * cannot. Other tests cover broken inputs, memory and disk caching, queued captures, the image
 * provider and a rendered QML tile.
 */
#include "MjpegAvi.h"
#include "chat/messages/ServiceImages.h"
#include "chat/messages/VideoPosters.h"
#include "FakeClock.h"
#include "core/KeyValueStore.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"

#include <QMediaPlayer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVideoSink>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChatPlugin)

using namespace lumova;

namespace {

// Ten frames at ten per second make a one-second clip, and frame i is on screen from i / 10 s.
constexpr int kFrames = 10;
constexpr int kFps = 10;  // frame 1 is the one on screen at 0.1 s

// Frames of clearly different hues, so that the poster tells which frame it came from.
QList<QImage> hueFrames(QSize size) {
    QList<QImage> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.append(mjpegavi::demoFrame(size, i, kFrames, QColor::fromHsv(i * 36, 220, 230),
                                          QColor::fromHsv(i * 36, 220, 150)));
    return frames;
}

QByteArray video(QSize size) {
    return mjpegavi::write(hueFrames(size), kFps);
}

// Mean absolute difference of two images' pixels, compared at the size of `a`.
double difference(const QImage& a, const QImage& b) {
    // b is scaled to a's size first, so a poster scaled down from the video can be compared with a
    // full-size frame.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(a.size()).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    // Only every fourth pixel in each direction is sampled, and each sample adds the absolute red,
    // green and blue differences.
    for (int row = 0; row < x.height(); row += 4)
        for (int col = 0; col < x.width(); col += 4) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    // Integer division floors each side; for 320 by 180 the divisor is 80 * 45 = 3600.
    return sum / ((x.width() / 4) * (x.height() / 4));
}

struct Fixture {
    explicit Fixture(const QString& cacheDir) {
        VideoPosters::Options o;
        o.clock = &clock;
        o.cacheDir = cacheDir;
        // resolve prefixes service paths with the test host, so a path becomes the full URL string
        // that the served table is keyed by.
        o.resolve = [](const QString& path) { return QUrl(QStringLiteral("http://service.test") + path); };
        o.fetch = [this](const QUrl& url, QObject*, std::function<void(Result<FetchedContent>)> done) {
            // Every request is recorded before it is answered, so fetches can be counted even for
            // a download that hangs.
            fetched.append(url);
            // Returning without calling done leaves the capture to be ended by its time-out.
            if (url.path().endsWith(QLatin1String("hang.avi"))) return;  // never answers
            // Unknown URLs get a 404 error result; known ones get the stored bytes with an AVI
            // content type.
            if (!served.contains(url.toString())) return done(ApiError{404, QStringLiteral("下载失败（404）")});
            done(FetchedContent{served.value(url.toString()), QStringLiteral("video/x-msvideo")});
        };
        // Members such as clock are constructed before this body runs, so their addresses are
        // valid to pass on here.
        posters = std::make_unique<VideoPosters>(std::move(o));
    }

    // Waits for the poster of data/url; `timedOut` tells when no answer came.
    QByteArray poster(const QString& data, const QString& url = {}, bool* answered = nullptr) {
        bool done = false;
        QByteArray result;
        posters->posterOf(data, url, &context, [&](const QByteArray& jpeg) {
            done = true;
            result = jpeg;
        });
        (void)QTest::qWaitFor([&] { return done; }, 20000);
        if (answered) *answered = done;
        return result;
    }

    test::FakeClock clock;
    QObject context;
    // Maps full URL strings to the bytes fetch returns for them.
    QHash<QString, QByteArray> served;
    QList<QUrl> fetched;
    std::unique_ptr<VideoPosters> posters;
};

}  // namespace

class TestVideoPosters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void capturesTheFrameAtATenthOfASecond_data();
    void capturesTheFrameAtATenthOfASecond();
    void everyKindOfSource_data();
    void everyKindOfSource();
    void brokenVideosGiveNoPosterQuietly_data();
    void brokenVideosGiveNoPosterQuietly();
    void cachedInMemoryAndOnDisk();
    void queuedCapturesAllAnswer();
    void imageProviderServesPosters();
    void videoTilesShowTheCapturedFrame();
    void imageProviderFetchesNonAsciiUrls();

private:
    void requireDecoder() const {
        // Without a working decoder, QSKIP ends the current test as skipped instead of failed.
        if (!m_decodes)
            QSKIP("The multimedia backend does not decode an MJPEG AVI here (GStreamer good plugins "
                  "missing?): poster capture cannot be exercised on this machine.");
    }

    // Lives for the whole run and holds the probe, local video files and one cache directory per
    // test.
    QTemporaryDir m_dir;
    QString m_cacheDir;
    bool m_decodes = false;
};

void TestVideoPosters::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Can this machine's backend decode our videos at all? Plain QMediaPlayer, no poster code.
    const QString probe = m_dir.filePath(QStringLiteral("probe.avi"));
    QFile file(probe);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(video(QSize(64, 36)));
    file.close();
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    // Any valid frame reaching the sink marks decoding as available; |= keeps the flag set once a
    // frame is seen.
    connect(&sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) { m_decodes |= f.isValid(); });
    player.setSource(QUrl::fromLocalFile(probe));
    player.play();
    (void)QTest::qWaitFor([this] { return m_decodes; }, 10000);
    player.stop();
}

void TestVideoPosters::init() {
    // init runs before every test function and every data row, so the static counter gives each of
    // them a fresh cache directory, and a poster cached by one cannot answer the next.
    static int n = 0;
    m_cacheDir = m_dir.filePath(QStringLiteral("cache-%1").arg(++n));
}

void TestVideoPosters::capturesTheFrameAtATenthOfASecond_data() {
    QTest::addColumn<QSize>("videoSize");
    QTest::addColumn<QSize>("posterSize");
    QTest::newRow("small: kept") << QSize(320, 180) << QSize(320, 180);
    // Posters are scaled to fit within 720 on the longer side, keeping the aspect ratio: 1280x720
    // becomes 720x405.
    QTest::newRow("large: scaled to fit 720") << QSize(1280, 720) << QSize(720, 405);
    // 360x1000 becomes 259x720, since 360 * 0.72 = 259.2.
    QTest::newRow("portrait") << QSize(360, 1000) << QSize(259, 720);
}

void TestVideoPosters::capturesTheFrameAtATenthOfASecond() {
    requireDecoder();
    QFETCH(QSize, videoSize);
    QFETCH(QSize, posterSize);
    Fixture f(m_cacheDir);
    // The video is passed as raw Base64 in the data argument, with no URL.
    const QByteArray jpeg = f.poster(QString::fromLatin1(video(videoSize).toBase64()));

    // A JPEG stream starts with the bytes FF D8 FF.
    QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
    QImage image;
    QVERIFY(image.loadFromData(jpeg, "JPEG"));
    QCOMPARE(image.size(), posterSize);
    // Not blank, and the second frame (0.1 s at 10 fps) rather than its neighbours.
    const QList<QImage> frames = hueFrames(videoSize);
    // The source frames are built at the video's size; difference scales each of them to the
    // poster's size.
    const double toFirst = difference(image, frames[0]), toSecond = difference(image, frames[1]),
                 toThird = difference(image, frames[2]);
    QVERIFY2(toSecond < toFirst && toSecond < toThird,
             qPrintable(QStringLiteral("%1 %2 %3").arg(toFirst).arg(toSecond).arg(toThird)));
    // Besides being closest to frame 1, the poster's mean difference must stay under 40, so a
    // poster that differs from every frame fails.
    QVERIFY(toSecond < 40);
}

void TestVideoPosters::everyKindOfSource_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fetches");
    // fetches tells whether the source must go through the fetch function; only the service path
    // and the service URL do.
    QTest::newRow("inline Base64") << "base64" << false;
    QTest::newRow("data URL") << "dataUrl" << false;
    QTest::newRow("local file") << "file" << false;
    QTest::newRow("service path in url") << "path" << true;
    QTest::newRow("service URL in data") << "webData" << true;
}

void TestVideoPosters::everyKindOfSource() {
    requireDecoder();
    QFETCH(QString, kind);
    QFETCH(bool, fetches);
    Fixture f(m_cacheDir);
    const QByteArray bytes = video(QSize(160, 90));
    const QString base64 = QString::fromLatin1(bytes.toBase64());
    // The key is the resolved form of the path row's URL, so the path and webData rows reach the
    // same bytes.
    f.served.insert(QStringLiteral("http://service.test/api/conversations/c1/files/v.avi"), bytes);
    const QString local = m_dir.filePath(QStringLiteral("local-%1.avi").arg(kind));
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QString data, url;
    if (kind == "base64") data = base64;
    if (kind == "dataUrl") data = QStringLiteral("data:video/x-msvideo;base64,") + base64;
    if (kind == "file") url = QUrl::fromLocalFile(local).toString();
    if (kind == "path") url = QStringLiteral("/api/conversations/c1/files/v.avi");
    if (kind == "webData") data = QStringLiteral("http://service.test/api/conversations/c1/files/v.avi");

    QImage image;
    QVERIFY(image.loadFromData(f.poster(data, url), "JPEG"));
    // 160x90 already fits within 720, so the poster keeps the video's size.
    QCOMPARE(image.size(), QSize(160, 90));
    QCOMPARE(f.fetched.size(), fetches ? 1 : 0);
}

void TestVideoPosters::brokenVideosGiveNoPosterQuietly_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("fileName");  // when set: `data` decoded into this local file
    QTest::addColumn<int>("advanceMs");  // the time-out to pass when no answer comes at once
    // The explicit length of 24 keeps the embedded zero bytes that a plain C-string constructor
    // would stop at.
    const QString stubMp4 = QString::fromLatin1(QByteArray("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24).toBase64());
    QTest::newRow("not a video")
        << QString::fromLatin1(QByteArray(4096, 'x').prepend("RIFF").toBase64()) << QString() << QString() << 0;
    QTest::newRow("only an MP4 header") << stubMp4 << QString() << QString() << 5000;
    QTest::newRow("only an MP4 header, local .mp4") << stubMp4 << QString() << QStringLiteral("stub.mp4") << 5000;
    QTest::newRow("download fails") << QString() << QStringLiteral("/api/missing.avi") << QString() << 0;
    // The hanging download ends only when the clock passes the time-out, so 30000 ms is given for
    // it.
    QTest::newRow("download never answers: time-out")
        << QString() << QStringLiteral("/api/hang.avi") << QString() << 30000;
    QTest::newRow("local path that is no regular file")
        << QString() << QUrl::fromLocalFile(m_dir.path()).toString() << QString() << 0;
    QTest::newRow("no usable Base64") << QStringLiteral("@@@@") << QString() << QString() << 0;
}

void TestVideoPosters::brokenVideosGiveNoPosterQuietly() {
    QFETCH(QString, data);
    QFETCH(QString, url);
    QFETCH(QString, fileName);
    QFETCH(int, advanceMs);
    Fixture f(m_cacheDir);
    // For rows with a file name, the decoded bytes go into that file and are passed as a file URL
    // instead of as data.
    if (!fileName.isEmpty()) {
        QFile file(m_dir.filePath(fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromBase64(data.toLatin1()));
        url = QUrl::fromLocalFile(file.fileName()).toString();
        data.clear();
    }
    bool done = false;
    // A non-empty starting value shows that the callback ran and set the result to empty.
    QByteArray result = "unset";
    f.posters->posterOf(data, url, &f.context, [&](const QByteArray& jpeg) {
        done = true;
        result = jpeg;
    });
    // Some broken files fail at once, others keep the backend waiting: then the time-out ends it.
    if (!QTest::qWaitFor([&] { return done; }, 2000)) {
        QVERIFY(advanceMs > 0);
        f.clock.advance(advanceMs);
    }
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    QVERIFY(result.isEmpty());
    // Remembered for the session: asking again starts no second capture.
    const int captures = f.posters->capturesStarted();
    bool answered = false;
    QVERIFY(f.poster(data, url, &answered).isEmpty());
    QVERIFY(answered);
    QCOMPARE(f.posters->capturesStarted(), captures);
    // No poster file is left for a failed capture: the cache directory either was never created or
    // is empty.
    QVERIFY(!QFileInfo::exists(m_cacheDir) || QDir(m_cacheDir).isEmpty());
}

void TestVideoPosters::cachedInMemoryAndOnDisk() {
    requireDecoder();
    const QString data = QString::fromLatin1(video(QSize(160, 90)).toBase64());
    QByteArray first;
    {
        Fixture f(m_cacheDir);
        first = f.poster(data);
        QVERIFY(!first.isEmpty());
        QCOMPARE(f.posters->capturesStarted(), 1);
        QCOMPARE(f.poster(data), first);
        QCOMPARE(f.posters->capturesStarted(), 1);
        // The disk file is named after cacheKey(data) with a .jpg suffix, and QTRY allows the
        // write to finish after the answer has come.
        const QString file = QDir(m_cacheDir).filePath(VideoPosters::cacheKey(data) + ".jpg");
        QTRY_VERIFY(QFileInfo::exists(file));
    }
    // A new session reads it from disk without decoding the video.
    Fixture again(m_cacheDir);
    QCOMPARE(again.poster(data), first);
    // No capture in the new session shows that the poster came from disk.
    QCOMPARE(again.posters->capturesStarted(), 0);
}

void TestVideoPosters::queuedCapturesAllAnswer() {
    requireDecoder();
    Fixture f(m_cacheDir);
    QList<QByteArray> results(3);
    int answers = 0;
    const QList<QSize> sizes{QSize(160, 90), QSize(96, 64), QSize(128, 128)};
    for (int i = 0; i < sizes.size(); ++i) {
        const QString data = QString::fromLatin1(video(sizes[i]).toBase64());
        // Two views of the same video share one capture.
        for (int view = 0; view < 2; ++view)
            f.posters->posterOf(data, {}, &f.context, [&, i](const QByteArray& jpeg) {
                results[i] = jpeg;
                ++answers;
            });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answers, 6, 30000);
    QCOMPARE(f.posters->capturesStarted(), 3);
    for (int i = 0; i < sizes.size(); ++i) {
        QImage image;
        QVERIFY(image.loadFromData(results[i], "JPEG"));
        QCOMPARE(image.size(), sizes[i]);
    }
}

void TestVideoPosters::imageProviderServesPosters() {
    requireDecoder();
    Fixture f(m_cacheDir);
    const QString address = f.posters->posterSource(QString::fromLatin1(video(QSize(320, 180)).toBase64()), {});
    QVERIFY(address.startsWith(QStringLiteral("image://lumova/poster/")));
    QCOMPARE(f.posters->posterSource({}, {}), QString());

    ServiceImageProvider provider({}, &f.context);
    // The provider forwards a poster token to VideoPosters::poster, the same path QML images take.
    provider.setPosters([&f](const QString& token, QObject* context, std::function<void(const QByteArray&)> done) {
        f.posters->poster(token, context, std::move(done));
    });
    const auto request = [&](const QString& id) {
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize(160, 160)));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        // QVERIFY returns from the function it is in, so it is wrapped in a lambda that is called
        // at once, which leaves request free to return a QImage.
        [&] { QVERIFY(finished.wait(20000)); }();
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        // A response with no texture factory gives a null image.
        return factory ? factory->image() : QImage();
    };
    QCOMPARE(request(address.mid(int(qstrlen("image://lumova/")))).size(), QSize(160, 90));
    QVERIFY(request(QStringLiteral("poster/unknown")).isNull());
}

void TestVideoPosters::videoTilesShowTheCapturedFrame() {
    requireDecoder();
    Fixture f(m_cacheDir);
    KeyValueStore kv{QString()};
    FixedAppearance appearance(false);
    ThemeStore themes{&kv, &appearance};
    QQmlApplicationEngine engine;
    auto* provider = new ServiceImageProvider({}, &f.context);
    provider->setPosters([&f](const QString& token, QObject* context, std::function<void(const QByteArray&)> done) {
        f.posters->poster(token, context, std::move(done));
    });
    // The engine takes ownership of a registered image provider, which is why the provider is
    // created with new and never deleted here.
    engine.addImageProvider(QLatin1String(MessageActions::kImageProvider), provider);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The good tile gets a real 320x180 clip and the broken one 2048 'x' bytes, both as Base64
    // context properties read by the QML.
    engine.rootContext()->setContextProperty(QStringLiteral("videoData"),
                                             QString::fromLatin1(video(QSize(320, 180)).toBase64()));
    engine.rootContext()->setContextProperty(QStringLiteral("brokenData"),
                                             QString::fromLatin1(QByteArray(2048, 'x').toBase64()));
    engine.loadData(R"(
        import QtQuick
        import Lumova.Ui
        import Lumova.Chat
        Window {
            width: 460; height: 280; visible: true; color: Theme.bg
            Row {
                anchors.centerIn: parent
                spacing: 16
                MediaTile {
                    objectName: "good"; kind: "video"; name: "发布会短视频.avi"; cover: true; tileWidth: 200
                    menuItem: ({ name: "发布会短视频.avi", mime: "video/x-msvideo", data: videoData, url: "" })
                }
                MediaTile {
                    objectName: "broken"; kind: "video"; name: "损坏的视频.mp4"; cover: true; tileWidth: 200
                    menuItem: ({ name: "损坏的视频.mp4", mime: "video/mp4", data: brokenData, url: "" })
                }
            }
        })");
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const auto poster = [window](const char* tile) {
        auto* item = window->findChild<QQuickItem*>(QLatin1String(tile));
        return item ? item->findChild<QQuickItem*>(QStringLiteral("tileCapturedPoster")) : nullptr;
    };
    QVERIFY(poster("good") && poster("broken"));
    QTRY_COMPARE_WITH_TIMEOUT(poster("good")->property("status").toInt(), 1, 20000);   // Image.Ready
    QTRY_COMPARE_WITH_TIMEOUT(poster("broken")->property("status").toInt(), 3, 20000); // Image.Error
    // A short wait lets the scene draw the loaded poster before the window is grabbed.
    QTest::qWait(100);
    const QImage shot = window->grabWindow();
    if (qEnvironmentVariableIsSet("LUMOVA_TEST_SHOTS")) shot.save(qEnvironmentVariable("LUMOVA_TEST_SHOTS"));
    // Near the top-left corner of each tile: the frame's bright colour, and the dark empty tile.
    const auto at = [&](const char* tile) {
        auto* item = window->findChild<QQuickItem*>(QLatin1String(tile));
        // The point is mapped to scene coordinates and multiplied by the device pixel ratio,
        // because the grabbed image is in physical pixels.
        const QPointF p = item->mapToScene(QPointF(24, 24)) * window->devicePixelRatio();
        return shot.pixel(p.toPoint());
    };
    // A gray level above 100 means the bright frame was drawn; below 40 means the broken tile
    // stayed dark.
    QVERIFY2(qGray(at("good")) > 100, qPrintable(QString::number(qGray(at("good")))));
    QVERIFY2(qGray(at("broken")) < 40, qPrintable(QString::number(qGray(at("broken")))));
}

// The service image provider shares the poster's provider id: pictures with non-ASCII names
// (the demo's "发布会海报.png") must reach the fetch as they were written.
void TestVideoPosters::imageProviderFetchesNonAsciiUrls() {
    QObject context;
    QList<QUrl> fetched;
    ServiceImageProvider provider(
        [&](const QUrl& url, QObject*, std::function<void(Result<FetchedContent>)> done) {
            fetched.append(url);
            // The request only has to reach the fetch; the 404 makes the response finish so the
            // spy can return.
            done(ApiError{404, QStringLiteral("下载失败（404）")});
        },
        &context);
    const QUrl picture(QStringLiteral("http://127.0.0.1:8080/api/conversations/c1/files/发布会 海报.png"));
    // What an Image element hands the provider for "image://lumova/{percent-encoded URL}".
    const QUrl address(QStringLiteral("image://lumova/") +
                       QString::fromLatin1(QUrl::toPercentEncoding(picture.toString())));
    // Removing scheme and authority leaves a leading slash, which mid(1) drops, so id is the
    // percent-encoded URL the provider receives.
    const QString id = address.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, QSize()));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    QVERIFY(finished.wait(5000));
    // The fetched URL must equal the original, non-ASCII name and space included, so the provider
    // must turn the percent-encoding back into the URL as written.
    QCOMPARE(fetched, QList<QUrl>{picture});
}

QTEST_MAIN(TestVideoPosters)
#include "tst_videoposters.moc"
