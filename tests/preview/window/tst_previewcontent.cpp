// Content resolution of the preview window against lumova-service: local content first, base64
// next, then each URL in order; the bearer token only on the service's own origin (redirects off
// it lose it); failures joined into one text; nothing to try gives the "expired" text.

#include "ServiceProcess.h"
#include "core/ServiceEndpoints.h"
#include "preview/window/PreviewContent.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

using namespace lumova;
using namespace lumova::preview;

// Runs against a test service process that records each request's path and Authorization header,
// and lets a test override the answer for a route.
class TestPreviewContent : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void localContentFirst();
    void base64Data();
    void fallbackAfterFailure();
    void everySourceFailing();
    void nothingToTry();
    void tokenOnlyForTheServiceOrigin();

private:
    Result<ResolvedContent> resolve(const PreviewSources& sources);
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    QString authorizationOf(const QString& path);
    void answer(const QString& path, int status, const QJsonObject& extra = {});

    // Started once for the test case and reset before each test, so routes and recorded requests
    // from one test do not reach the next.
    test::ServiceProcess m_service;
    QNetworkAccessManager m_network;
    // Holds the temporary file from the last resolve, so the returned path stays readable after
    // the resolver is gone. It is replaced on each resolve.
    std::shared_ptr<PreviewTempFile> m_keep;
};

void TestPreviewContent::initTestCase() { QVERIFY(m_service.start()); }

void TestPreviewContent::init() { QVERIFY(m_service.reset()); }

// Keeps the service's scheme and port and swaps only the host. With "localhost" this gives a
// different origin on the same machine.
QString TestPreviewContent::url(const QString& path, const QString& host) const {
    QUrl u = m_service.baseUrl();
    u.setHost(host);
    return u.toString() + path;
}

// Registers a GET rule for path. Extra supplies body, bodyText or location; method, path and
// status are inserted last, so they override the same keys in extra.
void TestPreviewContent::answer(const QString& path, int status, const QJsonObject& extra) {
    QJsonObject rule = extra;
    rule.insert(QStringLiteral("method"), QStringLiteral("GET"));
    rule.insert(QStringLiteral("path"), path);
    rule.insert(QStringLiteral("status"), status);
    QVERIFY(m_service.overrideRoute(rule));
}

// Returns the Authorization header of the first recorded request to path, which is empty if none
// was sent. A marker text is returned when the path was never requested, so "sent without a token"
// and "never asked" are told apart.
QString TestPreviewContent::authorizationOf(const QString& path) {
    const QJsonArray requests = m_service.requests();
    for (const QJsonValue& r : requests) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("path")).toString() == path) return o.value(QStringLiteral("authorization")).toString();
    }
    return QStringLiteral("<not requested>");
}

// The header callback attaches the bearer token only when the request URL has the same origin as
// the service, and returns whether it did.
Result<ResolvedContent> TestPreviewContent::resolve(const PreviewSources& sources) {
    const QUrl service = m_service.baseUrl();
    ContentResolver resolver(&m_network, [service](QNetworkRequest& request) {
        if (!sameOrigin(request.url(), service)) return false;
        request.setRawHeader("Authorization", "Bearer preview-token");
        return true;
    });
    // Resolution is asynchronous. The callback stores the result, and the event loop is spun for
    // up to 10 s until it arrives; otherwise a status-0 error is returned as a failed Result.
    std::optional<Result<ResolvedContent>> result;
    resolver.resolve(sources, [&result](Result<ResolvedContent> r) { result = std::move(r); });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        return ApiError{0, QStringLiteral("timed out")};
    // Taken before the resolver leaves scope so that contentOf can still open the file.
    m_keep = resolver.lastTemporary();
    return *result;
}

// Turns either outcome into bytes, so a single QCOMPARE shows the content or the error message.
static QByteArray contentOf(const Result<ResolvedContent>& r) {
    if (!r.ok()) return "error: " + r.error().message.toUtf8();
    QFile f(r.value().path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
}

// Local file, base64 data and URL are all set. The file on disk must win, and the URL must never
// be fetched.
void TestPreviewContent::localContentFirst() {
    QTemporaryFile local;
    QVERIFY(local.open());
    local.write("on disk");
    local.flush();
    PreviewSources s;
    s.filename = QStringLiteral("a.txt");
    s.localFile = local.fileName();
    s.data = QStringLiteral("aWdub3JlZA==");
    s.sourceUrl = url(QStringLiteral("/files/never"));
    const auto r = resolve(s);
    QCOMPARE(contentOf(r), QByteArray("on disk"));
    QCOMPARE(authorizationOf(QStringLiteral("/files/never")), QStringLiteral("<not requested>"));
}

void TestPreviewContent::base64Data() {
    PreviewSources s;
    // The filename tries to climb out of its folder; only its last component may be used for the
    // decoded copy.
    s.filename = QStringLiteral("../../escape.txt");
    // The data: prefix and the trailing newline are both accepted around the base64 text.
    s.data = QStringLiteral("data:text/plain;base64,5L2g5aW9\n");
    const auto r = resolve(s);
    QCOMPARE(contentOf(r), QByteArray("你好"));
    // The copy lands in its private folder under a harmless name.
    QVERIFY(r.value().path.endsWith(QStringLiteral("/escape.txt")));
    // Text that is not valid base64 makes the resolve fail instead of writing a file.
    s.data = QStringLiteral("not base64!");
    QVERIFY(!resolve(s).ok());
}

void TestPreviewContent::fallbackAfterFailure() {
    // A 404 whose JSON body has an error field; that field's text ends up in the warning and in
    // the failure text.
    answer(QStringLiteral("/files/gone.txt"), 404, {{QStringLiteral("body"), QJsonObject{{"error", "文件已过期"}}}});
    answer(QStringLiteral("/files/ok.txt"), 200, {{QStringLiteral("bodyText"), QStringLiteral("from the fallback")}});
    PreviewSources s;
    s.filename = QStringLiteral("ok.txt");
    s.sourceUrl = url(QStringLiteral("/files/gone.txt?sig=abc"));
    // The empty entry is skipped, and the entry equal to sourceUrl is not fetched a second time;
    // only the third entry succeeds.
    s.fallbackUrls = {QString(), s.sourceUrl, url(QStringLiteral("/files/ok.txt"))};
    // The pattern puts " HTTP 404" straight after the path, so the logged URL must have its query
    // string removed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[Preview\\] 源加载失败，尝试下一个: .*/files/gone.txt HTTP 404 文件已过期$")));
    QCOMPARE(contentOf(resolve(s)), QByteArray("from the fallback"));
    // The repeated source URL was tried once.
    int tries = 0;
    for (const QJsonValue& r : m_service.requests())
        if (r.toObject().value(QStringLiteral("path")).toString() == u"/files/gone.txt") ++tries;
    QCOMPARE(tries, 1);
}

void TestPreviewContent::everySourceFailing() {
    // Both sources fail, and each failure logs one warning, hence the two expected messages below.
    answer(QStringLiteral("/files/gone.txt"), 404, {{QStringLiteral("body"), QJsonObject{{"error", "文件已过期"}}}});
    answer(QStringLiteral("/files/broken.txt"), 500, {{QStringLiteral("bodyText"), QStringLiteral("oops")}});
    PreviewSources s;
    s.filename = QStringLiteral("x.txt");
    s.sourceUrl = url(QStringLiteral("/files/gone.txt?token=secret"));
    s.fallbackUrls = {url(QStringLiteral("/files/broken.txt"))};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("源加载失败")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("源加载失败")));
    const auto r = resolve(s);
    QVERIFY(!r.ok());
    // Failures are joined as "url → HTTP status [error]" with a full-width semicolon between them.
    // Query strings, including the token parameter, are dropped. The plain-text 500 body adds
    // nothing after its status.
    QCOMPARE(r.error().message, QStringLiteral("%1 → HTTP 404 文件已过期；%2 → HTTP 500")
                                    .arg(url(QStringLiteral("/files/gone.txt")), url(QStringLiteral("/files/broken.txt"))));
}

// No data and no local file, and the only fallbacks are empty or whitespace, so there is nothing
// to try. The fixed text is returned, and a warning logs the name and the size.
void TestPreviewContent::nothingToTry() {
    PreviewSources s;
    s.filename = QStringLiteral("old.docx");
    s.fileSize = 1234;
    s.fallbackUrls = {QString(), QStringLiteral("  ")};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[Preview\\] 无可用文件内容 old.docx 1234")));
    const auto r = resolve(s);
    QVERIFY(!r.ok());
    QCOMPARE(r.error().message, QStringLiteral("没有可用的文件内容（原文件可能已过期，请重新上传）"));
}

void TestPreviewContent::tokenOnlyForTheServiceOrigin() {
    answer(QStringLiteral("/files/ok.txt"), 200, {{QStringLiteral("bodyText"), QStringLiteral("ok")}});
    // The redirect target has the same port but the host "localhost", so it is a different origin
    // from 127.0.0.1.
    answer(QStringLiteral("/files/hop"), 302, {{QStringLiteral("location"), url(QStringLiteral("/files/ok.txt"), QStringLiteral("localhost"))}});
    answer(QStringLiteral("/files/own"), 200, {{QStringLiteral("bodyText"), QStringLiteral("own")}});

    PreviewSources s;
    s.filename = QStringLiteral("own.txt");
    s.sourceUrl = url(QStringLiteral("/files/own"));
    QCOMPARE(contentOf(resolve(s)), QByteArray("own"));
    QCOMPARE(authorizationOf(QStringLiteral("/files/own")), QStringLiteral("Bearer preview-token"));

    // Another origin (same machine, other host name) never sees it, not even after a redirect.
    QVERIFY(m_service.reset());
    answer(QStringLiteral("/files/ok.txt"), 200, {{QStringLiteral("bodyText"), QStringLiteral("ok")}});
    answer(QStringLiteral("/files/hop"), 302, {{QStringLiteral("location"), url(QStringLiteral("/files/ok.txt"), QStringLiteral("localhost"))}});
    s.sourceUrl = url(QStringLiteral("/files/hop"));
    QCOMPARE(contentOf(resolve(s)), QByteArray("ok"));
    QCOMPARE(authorizationOf(QStringLiteral("/files/hop")), QStringLiteral("Bearer preview-token"));
    // The redirected request was made but carried no header, so the result is an empty string
    // rather than the never-requested marker.
    QCOMPARE(authorizationOf(QStringLiteral("/files/ok.txt")), QString());
}

QTEST_GUILESS_MAIN(TestPreviewContent)
#include "tst_previewcontent.moc"
