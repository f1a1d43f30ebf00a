// Images in assistant Markdown: which sources may load, the download name and extension rules,
// decoding within caps, the cache, the drawn item's states, and downloads against lumova-service
// (the bearer token goes to the service's origin only; a failed fetch shows the error toast).

#include "chat/markdown/MarkdownImageItem.h"
#include "chat/markdown/MarkdownImages.h"
#include "host/files/FileFetcher.h"
#include "ServiceProcess.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QtTest>

using lumova::MarkdownImageItem;
using lumova::MarkdownImages;
using lumova::FetchContent;
using lumova::FetchedContent;
using lumova::FetchResult;
using lumova::FileFetcher;
using lumova::Result;
using lumova::test::ServiceProcess;

namespace {

// Renders a solid dark-cyan RGB32 image of w×h pixels and encodes it as PNG in memory, so the
// tests get real decodable image bytes without touching disk.
QByteArray png(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds "data:<mime>;base64,<payload>", the only data-address form that sourceKind reports as
// Data; the mime defaults to PNG to match png().
QString dataUrl(const QByteArray& bytes, const char* mime = "image/png") {
    return QStringLiteral("data:%1;base64,").arg(QLatin1String(mime)) + QString::fromLatin1(bytes.toBase64());
}

// One entry per save callback: kind tells which of saveBlob or saveBase64 fired, and only the
// matching field (bytes or base64) is filled while the other stays empty.
struct Saved {
    QString kind, name, mime;
    QByteArray bytes;
    QString base64;
};

}  // namespace

class TestMarkdownImages : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs an address with the expected Source value, cast to int so QFETCH can carry it
    // in an int column.
    void sourceKind_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("kind");
        const int refused = int(MarkdownImages::Source::Refused), http = int(MarkdownImages::Source::Http),
                  data = int(MarkdownImages::Source::Data);
        QTest::newRow("https") << "https://example.com/a.png" << http;
        // An upper-case scheme still counts as Http, so the scheme comparison ignores case.
        QTest::newRow("http upper case") << "HTTP://example.com/a.png" << http;
        QTest::newRow("data png") << "data:image/png;base64,iVBORw0KGgo=" << data;
        QTest::newRow("data svg") << "data:image/svg+xml;base64,PHN2Zy8+" << data;
        QTest::newRow("data with charset") << "data:image/svg+xml;charset=utf-8;base64,PHN2Zy8+" << data;
        // An image type is not enough: a data address without ";base64" is refused, and so is a
        // base64 one whose type is not an image.
        QTest::newRow("data not base64") << "data:image/svg+xml,<svg/>" << refused;
        QTest::newRow("data html") << "data:text/html;base64,PGI+" << refused;
        QTest::newRow("file") << "file:///etc/passwd" << refused;
        QTest::newRow("qrc") << "qrc:/qt/qml/Lumova/Ui/logo.png" << refused;
        QTest::newRow("relative") << "/static/demo-chart.png" << refused;
        // An http address with an empty host is refused even though its scheme is allowed.
        QTest::newRow("no host") << "http:///a.png" << refused;
        QTest::newRow("javascript") << "javascript:alert(1)" << refused;
        QTest::newRow("ftp") << "ftp://example.com/a.png" << refused;
        QTest::newRow("empty") << "" << refused;
        // 10 MB decoded is the cap for inline data.
        const qsizetype atCap = MarkdownImages::kMaxDataBytes / 3 * 4;
        QTest::newRow("data at cap") << "data:image/png;base64," + QString(atCap, u'A') << data;
        // Eight more characters add 6 decoded bytes, which pushes the data past the cap; the
        // length stays a multiple of 4, so the refusal comes from size rather than from malformed
        // base64.
        QTest::newRow("data over cap") << "data:image/png;base64," + QString(atCap + 8, u'A') << refused;
    }
    void sourceKind() {
        QFETCH(QString, address);
        QFETCH(int, kind);
        QCOMPARE(int(MarkdownImages::sourceKind(address)), kind);
    }

    void imageFileName_data() {
        QTest::addColumn<QString>("alt");
        QTest::addColumn<QString>("name");
        // Path separators and the colon are dropped without leaving a gap, so "a/b:c" becomes
        // "abc".
        QTest::newRow("separators removed") << "a/b:c" << "abc";
        QTest::newRow("no alt") << "" << "图片";
        // When nothing survives filtering and trimming, the fixed default name is used, the same
        // one an empty alt gets.
        QTest::newRow("only forbidden") << " /\\:*?\"<>| " << "图片";
        // Tabs, line breaks and "?" are removed outright, joining the surrounding words with no
        // space.
        QTest::newRow("runs and breaks") << "季度\t销量\r\n对比??图" << "季度销量对比图";
        QTest::newRow("trimmed") << "  销售图  " << "销售图";
        // Names are cut to 40 characters: 50 characters in give the first 40 out.
        QTest::newRow("40 characters") << QString(50, u'图') << QString(40, u'图');
    }
    void imageFileName() {
        QFETCH(QString, alt);
        QFETCH(QString, name);
        QCOMPARE(MarkdownImages::imageFileName(alt), name);
    }

    void extensionFromMime_data() {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("ext");
        QTest::newRow("svg") << "image/svg+xml" << "svg";
        QTest::newRow("png") << "image/png" << "png";
        // A parameter after ";" is ignored, leaving the bare subtype as the extension.
        QTest::newRow("jpeg with parameter") << "image/jpeg; charset=binary" << "jpeg";
        QTest::newRow("webp") << "image/webp" << "webp";
        // A subtype of six characters or more falls back to png, while the four-character ones
        // above pass through; "svg+xml" still gives svg.
        QTest::newRow("too long") << "image/vnd.microsoft.icon" << "png";
        QTest::newRow("six characters") << "image/x-icon" << "png";
        QTest::newRow("no subtype") << "image" << "png";
        QTest::newRow("empty") << "" << "png";
    }
    void extensionFromMime() {
        QFETCH(QString, mime);
        QFETCH(QString, ext);
        QCOMPARE(MarkdownImages::extensionFromMime(mime), ext);
    }

    // Inline data decodes off the GUI thread, scaled to the cap, and is cached; the item follows.
    void dataImagesDecodeScaledAndCached() {
        // With empty Services only data addresses can load, which is all this test uses.
        MarkdownImages images({});
        const QString big = dataUrl(png(4096, 100));
        QImage got;
        images.load(big, this, [&](const QImage& image) { got = image; });
        QTRY_VERIFY(!got.isNull());
        // The image is scaled so its longer side equals kMaxDecodedSide with the aspect ratio
        // kept; the expected height of 50 from 100 means the cap is half of 4096.
        QCOMPARE(got.size(), QSize(MarkdownImages::kMaxDecodedSide, 50));
        QVERIFY(images.cacheBytes() > 0);
        bool immediate = false;
        // The second load of the same address is served from the cache and calls back before load
        // returns, which is why no QTRY is used here.
        images.load(big, this, [&](const QImage& image) { immediate = !image.isNull(); });
        QVERIFY(immediate);  // from the cache, at once

        // Starts non-null, so the null image seen afterwards proves the callback delivered a null
        // image for bytes that are valid base64 but not an image.
        QImage broken(1, 1, QImage::Format_RGB32);
        bool called = false;
        images.load(QStringLiteral("data:image/png;base64,bm90IGFuIGltYWdl"), this, [&](const QImage& image) {
            called = true;
            broken = image;
        });
        QTRY_VERIFY(called);
        QVERIFY(broken.isNull());

        MarkdownImageItem item;
        QSignalSpy status(&item, &MarkdownImageItem::statusChanged);
        item.setSource(QStringLiteral("file:///etc/hosts"));
        QCOMPARE(item.status(), MarkdownImageItem::Refused);
        item.setSource(dataUrl(png(30, 20)));
        // setSource reports Loading at once and moves to Ready only after the asynchronous decode;
        // the implicit size then equals the pixel size.
        QCOMPARE(item.status(), MarkdownImageItem::Loading);
        QTRY_COMPARE(item.status(), MarkdownImageItem::Ready);
        QCOMPARE(QSizeF(item.implicitWidth(), item.implicitHeight()), QSizeF(30, 20));
        // An empty source returns the item to Null.
        item.setSource(QString());
        QCOMPARE(item.status(), MarkdownImageItem::Null);
    }

    // Downloads: data addresses through saveBase64, fetched images through saveBlob with the
    // extension of the served type; the token goes to the service only; HTTP failures toast.
    void downloads() {
        ServiceProcess service;
        QVERIFY(service.start());
        // An empty token means demo sign-in failed, and every later check depends on it.
        const QString token = service.signInDemo();
        QVERIFY(!token.isEmpty());
        QNetworkAccessManager network;
        QList<Saved> saved;
        QStringList toasts;
        // The application's fetcher with the service client's rule: the token for the exact origin only.
        FileFetcher fetcher(&network, [&](QNetworkRequest& request) {
            const QUrl base = service.baseUrl();
            const QUrl url = request.url();
            if (url.scheme() != base.scheme() || url.host() != base.host() || url.port() != base.port()) return false;
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            return true;
        });
        // Adapts FileFetcher to the FetchContent shape: an error is forwarded as is, otherwise the
        // body and its served MIME type.
        const FetchContent fetch = [&](const QUrl& url, QObject* context,
                                       std::function<void(Result<FetchedContent>)> done) {
            // done is moved into the completion lambda because the fetch finishes after this call
            // has returned.
            fetcher.fetchAsFile(url, QString(), QString(), context, [done = std::move(done)](FetchResult r) {
                if (!r.ok()) return done(r.error());
                done(FetchedContent{r.value().data, r.value().mimeType});
            });
        };
        MarkdownImages::Services services;
        services.fetchForDisplay = fetch;
        // Display and download share one fetch, so both follow the same token rule.
        services.fetchForDownload = fetch;
        services.saveBlob = [&](const QByteArray& bytes, const QString& name, const QString& mime) {
            saved.append({QStringLiteral("blob"), name, mime, bytes, {}});
        };
        services.saveBase64 = [&](const QString& base64, const QString& name, const QString& mime) {
            saved.append({QStringLiteral("base64"), name, mime, {}, base64});
        };
        services.errorToast = [&](const QString& text) { toasts << text; };
        MarkdownImages images(services);

        // A data address is saved synchronously through saveBase64, with the payload after the
        // comma passed unchanged and the extension taken from its type.
        images.download(QStringLiteral("data:image/svg+xml;base64,PHN2Zy8+"), QStringLiteral("a/b:c"));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].kind, QStringLiteral("base64"));
        QCOMPARE(saved[0].name, QStringLiteral("abc.svg"));
        QCOMPARE(saved[0].mime, QStringLiteral("image/svg+xml"));
        QCOMPARE(saved[0].base64, QStringLiteral("PHN2Zy8+"));

        const QString chart = service.baseUrl().toString() + QStringLiteral("/static/demo-chart.png");
        // An empty alt gets the default name; the png extension comes from the type the service
        // served, and the save arrives asynchronously.
        images.download(chart, QString());
        QTRY_COMPARE(saved.size(), 2);
        QCOMPARE(saved[1].kind, QStringLiteral("blob"));
        QCOMPARE(saved[1].name, QStringLiteral("图片.png"));
        QVERIFY(saved[1].bytes.startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(saved[1].bytes).size(), QSize(640, 360));
        QVERIFY(toasts.isEmpty());

        // A failed HTTP fetch calls errorToast once and saves nothing.
        images.download(service.baseUrl().toString() + QStringLiteral("/static/missing.png"), QStringLiteral("x"));
        QTRY_COMPARE(toasts, QStringList{QStringLiteral("图片下载失败")});
        QCOMPARE(saved.size(), 2);

        // Displayed images load the same way (the route needs the token).
        QImage shown;
        images.load(chart, this, [&](const QImage& image) { shown = image; });
        QTRY_VERIFY(!shown.isNull());
        QCOMPARE(shown.size(), QSize(640, 360));
        // The same path on another origin (127.0.0.1 vs localhost) gets no token.
        QUrl other = service.baseUrl();
        other.setHost(QStringLiteral("localhost"));
        other.setPath(QStringLiteral("/static/demo-chart.png"));
        bool done = false;
        // Preset to a non-null image so an isNull result can only come from the callback.
        QImage foreign(1, 1, QImage::Format_RGB32);
        images.load(other.toString(), this, [&](const QImage& image) { foreign = image; done = true; });
        QTRY_VERIFY(done);
        QVERIFY(foreign.isNull());  // refused without a token
        // Counts the /static/ requests the service recorded: the chart download, the missing-file
        // download and the chart display each carried the token, which makes 3; the localhost load
        // may add at most one request without it.
        int withToken = 0, withoutToken = 0;
        for (const QJsonValue& v : service.requests()) {
            const QJsonObject r = v.toObject();
            if (!r.value("path").toString().startsWith(QLatin1String("/static/"))) continue;
            (r.value("hasAuthorization").toBool() ? withToken : withoutToken)++;
        }
        QCOMPARE(withToken, 3);
        QVERIFY(withoutToken <= 1);
    }
};

// QTEST_MAIN supplies main(), creates the application object and runs every private slot as a
// test.
QTEST_MAIN(TestMarkdownImages)
#include "tst_messagemarkdown_images.moc"
