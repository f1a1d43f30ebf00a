// The service client against a running lumova-service: the error model of request, upload and
// uploadWithProgress, sign-out on a rejected token, the service-error broadcast, progress and
// cancellation, and hostile answers (HTML pages, huge bodies, refused connections).
#include "FakeClock.h"
#include "ServiceProcess.h"
#include "core/ApiClient.h"
#include "core/AuthStorage.h"
#include "core/AuthStore.h"
#include "core/KeyValueStore.h"
#include "core/SecretStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumova;
using lumova::test::FakeClock;
using lumova::test::ServiceProcess;

// Registers ApiError::Kind with the meta-type system so the errors table can hold it as a column
// and QFETCH can read it back.
Q_DECLARE_METATYPE(ApiError::Kind)

namespace {

// Picks which ApiClient entry point run() calls; the data tables store it as an int, and errors()
// and refusedConnection() turn it back with Op(op).
enum class Op { Request, Upload, UploadWithProgress };

// Message the tests expect for a 401 on a call that carried a token, and for the upload rows where
// the service gives its own 401 answer.
const QString kExpired = QStringLiteral("登录已过期，请重新登录");

// What one call gave: its results (normally exactly one) and the session state seen inside the
// callback.
struct Outcome {
    // Every result the callback received, in order; run() keeps listening 50 ms after the first
    // one, so a size above one means the call settled twice.
    QList<JsonResult> results;
    // Written only at the first callback, so it shows whether sign-out happened before the caller
    // heard of the error.
    bool signedInAtCallback = false;
    // Stays -1 if no callback ran; errors() requires 0 here to show that any broadcast came after
    // the caller's callback.
    int broadcastsAtCallback = -1;
    // Needs at least one result; run() appends a timeout error when nothing arrives, so this has
    // something to return.
    const JsonResult& result() const { return results.first(); }
};

}  // namespace

// One service process serves all cases, while init() resets it and rebuilds the client, so each
// case starts signed out with an empty broadcast spy.
class TestApiClient : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceProcess> m_service;
    // Holds the service's data folder and both upload files for the whole run.
    QTemporaryDir m_files;
    // Holds the 13 bytes of "hello upload\n"; successes() checks that size in the chat-upload
    // answer.
    QString m_smallFile;
    // A 6 MiB file made by resizing an empty file, used where an upload must last long enough to
    // report progress or be cancelled midway.
    QString m_bigFile;

    // A fresh client and session for each case.
    FakeClock m_clock;
    // Built with an empty path, so nothing of one case's session is written anywhere.
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    std::unique_ptr<ApiClient> m_api;
    // Watches ApiClient::serviceError; each argument list holds the status first and the message
    // second.
    std::unique_ptr<QSignalSpy> m_broadcasts;

    // Tears down the old spy, client and session before building new ones, because each points at
    // the next: assigning m_kv first would destroy the key-value store while the old AuthStore
    // still held a pointer to it.
    void makeClient(const QUrl& base) {
        m_broadcasts.reset();
        m_api.reset();
        m_auth.reset();
        // An empty file path for AuthStorage too, so the only copy of the session is the in-memory
        // key-value store.
        m_kv = std::make_unique<KeyValueStore>(QString());
        m_secrets = std::make_unique<MemorySecretStore>();
        m_auth = std::make_unique<AuthStore>(AuthStorage(m_kv.get(), QString()), m_secrets.get(), &m_clock);
        m_nam = std::make_unique<QNetworkAccessManager>();
        m_api = std::make_unique<ApiClient>(m_nam.get(), ServiceEndpoints{base, QUrl()}, m_auth.get());
        // The spy is attached to the fresh client, so its count starts at zero in every case.
        m_broadcasts = std::make_unique<QSignalSpy>(m_api.get(), &ApiClient::serviceError);
    }

    // Gets a real token from the service's demo sign-in so the service accepts it, then holds it
    // as the login; the user object only needs an id.
    void signIn() {
        const QString token = m_service->signInDemo();
        // A failure here returns from signIn only; the calling case goes on with the failure
        // already recorded.
        QVERIFY(!token.isEmpty());
        m_auth->setLogin(token, QJsonObject{{"id", "demo"}}, {});
    }

    // The errors table passes this form for every operation; run() hands it only to the two upload
    // calls.
    MultipartForm smallForm() const { return MultipartForm().addFile("file", m_smallFile); }

    // Runs one operation and waits for its callback, then a little longer to see that it does
    // not settle twice.
    Outcome run(Op op, const QString& path, const MultipartForm& form = {},
                CancelTokenPtr cancel = nullptr, ApiClient::Progress progress = nullptr,
                const QString& method = "GET", const QJsonValue& body = QJsonValue::Undefined) {
        Outcome out;
        // Session state is read before the result is stored, and only on the first call, so later
        // duplicate callbacks cannot overwrite what the caller saw.
        auto callback = [this, &out](JsonResult r) {
            if (out.results.isEmpty()) {
                out.signedInAtCallback = m_auth->signedIn();
                out.broadcastsAtCallback = int(m_broadcasts->count());
            }
            out.results.append(std::move(r));
        };
        switch (op) {
        case Op::Request: m_api->request(method, path, body, this, callback); break;
        case Op::Upload: m_api->upload(path, form, cancel, this, callback); break;
        case Op::UploadWithProgress:
            // A null progress is replaced by a no-op, so uploadWithProgress is given a callable in
            // every case.
            m_api->uploadWithProgress(path, form, progress ? progress : [](double) {}, cancel, this,
                                      callback);
            break;
        }
        // Sixty seconds leaves room for the 50 and 80 MiB bodies; on a timeout a status -1 error
        // is added so result() has something and the comparisons fail cleanly.
        if (!QTest::qWaitFor([&] { return !out.results.isEmpty(); }, 60000)) {
            qWarning("no answer");
            out.results.append(ApiError{-1, "timeout"});
        }
        // Gives a second, wrong callback time to arrive so the size checks can catch it.
        QTest::qWait(50);
        return out;
    }

    // Finds a port with no listener by binding one on a system-chosen local port and closing it;
    // connecting there is refused unless something takes the port in between.
    static QUrl closedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    }

    // Counts logged service requests whose path starts with prefix; the cancel and missing-file
    // cases use it to show that no upload reached the service.
    int serviceRequestsTo(const QString& prefix) {
        int n = 0;
        for (const QJsonValue& r : m_service->requests())
            if (r.toObject().value("path").toString().startsWith(prefix)) ++n;
        return n;
    }

private slots:
    void initTestCase() {
        // Test mode keeps any standard location the code under test touches apart from the user's
        // real folders.
        QStandardPaths::setTestModeEnabled(true);
        m_service = std::make_unique<ServiceProcess>(
            QStringList{"--data-dir", m_files.filePath("service-data")});
        QVERIFY(m_service->start());
        m_smallFile = m_files.filePath("note.txt");
        QFile small(m_smallFile);
        QVERIFY(small.open(QIODevice::WriteOnly));
        small.write("hello upload\n");
        small.close();
        m_bigFile = m_files.filePath("big.bin");
        QFile big(m_bigFile);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Resizing the newly created file gives it 6 MiB, with no explicit write.
        QVERIFY(big.resize(6 * 1024 * 1024));
    }
    // The case fails at once if the service cannot be reset; otherwise a new client and session
    // are made against it.
    void init() {
        QVERIFY(m_service->reset());
        makeClient(m_service->baseUrl());
    }
    void cleanupTestCase() {
        // The client goes before the service process; the remaining members are destroyed with the
        // fixture.
        m_api.reset();
        m_service.reset();
    }

    // ---- the error table -----------------------------------------------------------------

    void errors_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("path");
        // Given as a rule, it becomes a route override for this path; rule() fills in an empty
        // JSON body when neither body nor bodyText is set.
        QTest::addColumn<QJsonObject>("rule");  // empty: the service's own answer
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<ApiError::Kind>("kind");
        // Whether serviceError must fire once, carrying the same status and message the caller
        // got.
        QTest::addColumn<bool>("broadcast");

        const int req = int(Op::Request), up = int(Op::Upload), upp = int(Op::UploadWithProgress);
        const QString me = "/api/user/me", files = "/api/files/upload";
        // Failure bodies without `error` ({}): the service fills an empty failure body with its
        // own error text.
        const auto rule = [](const QString& path, int status, const QJsonObject& extra = {}) {
            // For example, rule(me, 401) gives {"body": {}, "path": "/api/user/me", "status":
            // 401}; extra members such as bodyText, contentType, repeat or cutAfter pass through
            // unchanged.
            QJsonObject r = extra;
            if (!r.contains("body") && !r.contains("bodyText")) r.insert("body", QJsonObject());
            r.insert("path", path);
            r.insert("status", status);
            return r;
        };
        const QJsonObject errBody{{"body", QJsonObject{{"error", "服务内部错误"}}}};
        const QJsonObject customAuth{{"body", QJsonObject{{"error", "令牌已失效"}}}};
        const auto S = ApiError::Kind::Service;

        // The first four rows show how a 401 picks its text: text from the service wins; otherwise
        // the expired text with a token held, the sign-in text without one.
        QTest::newRow("request 401 with token") << req << true << me << rule(me, 401) << 401 << kExpired << S << false;
        QTest::newRow("request 401 with token, service text") << req << true << me << rule(me, 401, customAuth)
                                                              << 401 << "令牌已失效" << S << false;
        QTest::newRow("request 401 without token") << req << false << me << rule(me, 401) << 401
                                                   << "账号或密码错误" << S << false;
        QTest::newRow("request 401 without token, service text") << req << false << me << rule(me, 401, customAuth)
                                                                 << 401 << "令牌已失效" << S << false;
        QTest::newRow("request 500 with error") << req << true << me << rule(me, 500, errBody) << 500
                                                << "服务内部错误" << S << true;
        // Without an override the service answers the unknown path itself, and its error text is
        // expected as the message.
        QTest::newRow("request 404") << req << true << "/api/no-such-thing" << QJsonObject() << 404
                                     << "接口不存在" << S << true;
        // An empty failure body falls back to a generic text that carries the status, here 404.
        QTest::newRow("request 404 without body") << req << true << me << rule(me, 404) << 404
                                                  << "请求失败 (404)" << S << true;
        // An HTML error page is not taken apart for a message; the same generic text with 502 is
        // expected.
        QTest::newRow("request HTML 502") << req << true << me
            << rule(me, 502, {{"bodyText", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
                              {"contentType", "text/html"}})
            << 502 << "请求失败 (502)" << S << true;
        // An error member that is not a string is ignored, as is an error body that is an array
        // rather than an object.
        QTest::newRow("request error member mistyped") << req << true << me
            << rule(me, 500, {{"body", QJsonObject{{"error", 42}}}}) << 500 << "请求失败 (500)" << S << true;
        QTest::newRow("request error body is an array") << req << true << me
            << rule(me, 503, {{"body", QJsonArray{"error"}}}) << 503 << "请求失败 (503)" << S << true;
        // A non-JSON 2xx is a Parse error and, like the other 2xx rows, raises no broadcast.
        QTest::newRow("request non-JSON 2xx") << req << true << me
            << rule(me, 200, {{"bodyText", "OK"}}) << 200 << "服务返回的数据无法解析"
            << ApiError::Kind::Parse << false;
        // 50 MiB of "x" is read through and fails to parse, while 16 bytes repeated 5 Mi times (80
        // MiB) gets the too-large text, so the client's limit lies between these two sizes.
        QTest::newRow("request 50 MB body") << req << true << me
            << rule(me, 200, {{"bodyText", "x"}, {"repeat", 50 * 1024 * 1024}}) << 200
            << "服务返回的数据无法解析" << ApiError::Kind::Parse << false;
        QTest::newRow("request 80 MB body") << req << true << me
            << rule(me, 200, {{"bodyText", "0123456789abcdef"}, {"repeat", 5 * 1024 * 1024}}) << 200
            << "服务返回的数据过大" << ApiError::Kind::Parse << false;

        // A success whose connection breaks before the announced body is complete.
        const QJsonObject longBody{{"body", QJsonObject{{"messages", QJsonArray{"a", "b", "c"}}, {"hasMore", false}}}};
        const auto N = ApiError::Kind::Network;
        // Copies the JSON success body and adds cutAfter, the byte count after which the service
        // breaks the connection.
        const auto cut = [&longBody](int bytes) {
            QJsonObject r = longBody;
            r.insert("cutAfter", bytes);
            return r;
        };
        // Though the status line said 200, a body cut short counts as a network failure with
        // status 0.
        QTest::newRow("request 200 cut after its headers") << req << true << me << rule(me, 200, cut(0))
            << 0 << "网络连接失败，请检查网络后重试" << N << false;
        QTest::newRow("request 200 cut mid-body") << req << true << me << rule(me, 200, cut(12))
            << 0 << "网络连接失败，请检查网络后重试" << N << false;
        // uploadWithProgress reports a broken body with its own upload-interrupted text rather
        // than the request text.
        QTest::newRow("uploadWithProgress 200 cut mid-body") << upp << true << files << rule(files, 200, cut(12))
            << 0 << "网络错误，上传中断" << N << false;

        // The same five rows for both upload calls; unlike request, none of them broadcast.
        for (const int op : {up, upp}) {
            const QString p = op == up ? "upload " : "uploadWithProgress ";
            QTest::newRow(qPrintable(p + "401 with token")) << op << true << files << rule(files, 401)
                                                            << 401 << kExpired << S << false;
            QTest::newRow(qPrintable(p + "401 without token")) << op << false << files << rule(files, 401)
                                                               << 401 << "认证失败" << S << false;
            // Without an override the service's own 401 for an unauthenticated upload is expected
            // to give the expired text, unlike the empty-body rule in the row before.
            QTest::newRow(qPrintable(p + "401 without token, service text"))
                << op << false << files << QJsonObject() << 401 << kExpired << S << false;
            QTest::newRow(qPrintable(p + "500 with error")) << op << true << files << rule(files, 500, errBody)
                                                            << 500 << "服务内部错误" << S << false;
            // The HTML 502 for uploads expects an upload-specific generic text with the status.
            QTest::newRow(qPrintable(p + "HTML 502"))
                << op << true << files << rule(files, 502, {{"bodyText", "<html>bad gateway</html>"}})
                << 502 << "上传失败 (502)" << S << false;
        }
        // Only plain upload treats a non-JSON 2xx as a Parse error; uploadWithProgress counts it
        // as success (see uploadWithProgressNonJsonSuccess).
        QTest::newRow("upload non-JSON 2xx") << up << true << files << rule(files, 200, {{"bodyText", "done"}})
                                             << 200 << "服务返回的数据无法解析" << ApiError::Kind::Parse << false;
    }
    void errors() {
        QFETCH(int, op);
        QFETCH(bool, withToken);
        QFETCH(QString, path);
        QFETCH(QJsonObject, rule);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(ApiError::Kind, kind);
        QFETCH(bool, broadcast);
        // Signs in before the override goes in, so the demo sign-in is not answered by the rule.
        if (withToken) signIn();
        // An empty rule leaves the service's own route in place, as in the 404 and
        // unauthenticated-upload rows.
        if (!rule.isEmpty()) QVERIFY(m_service->overrideRoute(rule));

        const Outcome out = run(Op(op), path, smallForm());
        // Exactly one callback, even for the cut and oversized bodies.
        QCOMPARE(out.results.size(), 1);
        QVERIFY(!out.result().ok());
        QCOMPARE(out.result().error().status, status);
        QCOMPARE(out.result().error().message, message);
        QCOMPARE(out.result().error().kind, kind);
        // A rejected token signs out before the caller hears of it; nothing else signs out.
        QCOMPARE(out.signedInAtCallback, withToken && status != 401);
        // The broadcast is made after the caller got the error, and only for request.
        QCOMPARE(out.broadcastsAtCallback, 0);
        // QTRY is needed because the broadcast is expected after the callback, which has already
        // returned by now.
        if (broadcast) {
            QTRY_COMPARE(m_broadcasts->count(), 1);
            QCOMPARE(m_broadcasts->at(0).at(0).toInt(), status);
            QCOMPARE(m_broadcasts->at(0).at(1).toString(), message);
        } else {
            QCOMPARE(m_broadcasts->count(), 0);
        }
    }

    // The token goes with every call while signed in; successes give the parsed body.
    void successes() {
        signIn();
        const Outcome me = run(Op::Request, "/api/user/me");
        QVERIFY(me.result().ok());
        QVERIFY(me.result().value().toObject().contains("id"));
        // Members the caller expects may be missing or mistyped: reading them is harmless.
        QVERIFY(me.result().value()["workspaces"]["nope"].isUndefined());

        // Overrides the workspace list with a string where an array is expected.
        QVERIFY(m_service->overrideRoute({{"path", "/api/user/workspaces"}, {"status", 200},
                                          {"body", QJsonObject{{"workspaces", "not a list"}}}}));
        const Outcome ws = run(Op::Request, "/api/user/workspaces");
        QVERIFY(ws.result().ok());
        // QJsonValue::toArray on a non-array gives an empty array, so the caller sees no
        // workspaces instead of a failure.
        QVERIFY(ws.result().value()["workspaces"].toArray().isEmpty());

        // A 204 answer has no body; the success value is expected to be null.
        QVERIFY(m_service->overrideRoute({{"path", "/api/client/presence"}, {"status", 204}}));
        const Outcome empty = run(Op::Request, "/api/client/presence", {}, nullptr, nullptr, "POST",
                                  QJsonObject{{"version", "1.0.0"}});
        QVERIFY(empty.result().ok());
        QVERIFY(empty.result().value().isNull());

        QJsonArray log = m_service->requests();
        while (log.size() > 3) log.removeFirst();  // the demo sign-in before
        for (const QJsonValue& r : log) {
            // Each of the last three calls (me, workspaces, presence) carried the held token as a
            // Bearer header.
            QCOMPARE(r["authorization"].toString(), "Bearer " + m_auth->token());
        }
        // The service logs the body as text, so it is parsed again to compare it with the JSON
        // sent.
        QCOMPARE(QJsonDocument::fromJson(log.at(2)["body"].toString().toUtf8()).object(),
                 (QJsonObject{{"version", "1.0.0"}}));

        const Outcome chat = run(Op::Upload, "/api/files/chat-upload?sessionId=c-1", smallForm());
        QVERIFY(chat.result().ok());
        // 13 bytes, the size of the small file.
        QCOMPARE(chat.result().value()["size"].toInteger(), 13);
        QVERIFY(!chat.result().value()["serverPath"].toString().isEmpty());
    }

    // A wrong password at sign-in: no token held, nobody signed out, the sign-in text.
    void wrongPasswordAtSignIn() {
        // The login route needs a captcha id, so one is fetched first and answered with the
        // service's fixed code.
        const QJsonObject captcha = run(Op::Request, "/api/auth/captcha").result().value().toObject();
        const Outcome out = run(Op::Request, "/api/auth/login/account", {}, nullptr, nullptr, "POST",
                                QJsonObject{{"account", m_service->demoAccount()},
                                            {"password", "wrong"},
                                            {"captchaId", captcha.value("captchaId")},
                                            {"captchaCode", ServiceProcess::fixedCaptcha()}});
        QCOMPARE(out.result().error().status, 401);
        // Nothing was signed in, so a 401 with no token gives the sign-in failure text, as in the
        // table's row without a token.
        QCOMPARE(out.result().error().message, QString("账号或密码错误"));
        // Shows the request went out with no Authorization header at all.
        QVERIFY(!m_service->requests().last()["hasAuthorization"].toBool());
        // A short wait so a late broadcast would show in the count.
        QTest::qWait(20);
        QCOMPARE(m_broadcasts->count(), 0);
    }

    // A token the service revoked: the next call signs out.
    void revokedToken() {
        signIn();
        // The service stops accepting the held token, so the next call gets a 401 while a token is
        // held.
        QVERIFY(m_service->revokeTokens());
        const Outcome out = run(Op::Request, "/api/user/workspaces");
        QCOMPARE(out.result().error().status, 401);
        // Signed out already inside the callback, not only after it.
        QVERIFY(!out.signedInAtCallback);
        QVERIFY(!m_auth->signedIn());
    }

    // A late 401 for a token that is no longer held (the user signed out and in again meanwhile)
    // does not end the new session.
    void stale401KeepsNewSession() {
        signIn();
        // The 400 ms delay keeps the 401 back until after the session has been swapped.
        QVERIFY(m_service->overrideRoute({{"path", "/api/user/me"}, {"status", 401},
                                          {"body", QJsonObject()}, {"delayMs", 400}}));
        bool called = false;
        ApiError error;
        m_api->get("/api/user/me", this, [&](JsonResult r) {
            called = true;
            error = r.error();
        });
        // Lets the request leave with the old token before the user signs out and in again with a
        // different one.
        QTest::qWait(100);
        m_auth->logout();
        m_auth->setLogin("fresh-token", QJsonObject{{"id", "demo"}}, {});
        QTRY_VERIFY(called);
        QCOMPARE(error.status, 401);
        // The late 401 is expected to leave the new token untouched.
        QVERIFY(m_auth->signedIn());
        QCOMPARE(m_auth->token(), QString("fresh-token"));
    }

    // A non-JSON 2xx body counts as success for uploadWithProgress, with a null value.
    void uploadWithProgressNonJsonSuccess() {
        signIn();
        QVERIFY(m_service->overrideRoute({{"path", "/api/files/upload"}, {"status", 200},
                                          {"bodyText", "<html>ok</html>"}}));
        const Outcome out = run(Op::UploadWithProgress, "/api/files/upload", smallForm());
        QVERIFY(out.result().ok());
        QVERIFY(out.result().value().isNull());
    }

    void refusedConnection_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("message");
        QTest::newRow("request") << int(Op::Request) << "网络连接失败，请检查网络后重试";
        QTest::newRow("upload") << int(Op::Upload) << "网络连接失败，请检查网络后重试";
        QTest::newRow("uploadWithProgress") << int(Op::UploadWithProgress) << "网络错误，上传中断";
    }
    void refusedConnection() {
        QFETCH(int, op);
        QFETCH(QString, message);
        // A client aimed at a port with no listener; the running service is not involved.
        makeClient(closedPort());
        // Any token will do, since no server checks it; the case shows that a network failure does
        // not sign out.
        m_auth->setLogin("tok", QJsonObject{{"id", "u"}}, {});
        const Outcome out = run(Op(op), "/api/user/me", smallForm());
        QCOMPARE(out.results.size(), 1);
        QCOMPARE(out.result().error().status, 0);
        QCOMPARE(out.result().error().kind, ApiError::Kind::Network);
        QCOMPARE(out.result().error().message, message);
        QVERIFY(m_auth->signedIn());
        QCOMPARE(m_broadcasts->count(), 0);
    }

    // A file that cannot be read fails locally with status 0 and a message naming the file, and
    // nothing is sent.
    void unreadableFile() {
        signIn();
        const Outcome out = run(Op::UploadWithProgress, "/api/files/upload",
                                MultipartForm().addFile("file", m_files.filePath("missing.pdf")));
        QCOMPARE(out.results.size(), 1);
        QCOMPARE(out.result().error().status, 0);
        QVERIFY(out.result().error().message.contains("missing.pdf"));
        QCOMPARE(serviceRequestsTo("/api/files"), 0);
    }

    // ---- progress and cancellation -------------------------------------------------------

    void progress() {
        signIn();
        QList<double> fractions;
        // The large file, so that several progress reports arrive before the answer.
        const Outcome out = run(Op::UploadWithProgress, "/api/files/chat-upload?sessionId=c-9",
                                MultipartForm().addFile("file", m_bigFile), nullptr,
                                [&](double f) { fractions << f; });
        QVERIFY(out.result().ok());
        QCOMPARE(out.result().value()["size"].toInteger(), 6 * 1024 * 1024);
        QVERIFY(fractions.size() >= 2);
        for (qsizetype i = 0; i < fractions.size(); ++i) {
            // Every report lies in (0, 1], none goes down, and the last is exactly 1.0.
            QVERIFY(fractions[i] > 0.0 && fractions[i] <= 1.0);
            if (i > 0) QVERIFY(fractions[i] >= fractions[i - 1]);
        }
        QCOMPARE(fractions.last(), 1.0);
    }

    void cancelBeforeStart() {
        signIn();
        auto cancel = CancelToken::create();
        // Cancelled before the call, so the upload must end as Cancelled without reaching the
        // service.
        cancel->cancel();
        const Outcome out = run(Op::UploadWithProgress, "/api/files/upload", smallForm(), cancel);
        QCOMPARE(out.results.size(), 1);
        QCOMPARE(out.result().error().status, 0);
        QCOMPARE(out.result().error().message, QString("上传已取消"));
        QCOMPARE(out.result().error().kind, ApiError::Kind::Cancelled);
        QCOMPARE(serviceRequestsTo("/api/files"), 0);
    }

    void cancelMidUpload() {
        signIn();
        auto cancel = CancelToken::create();
        int progressAfterCancel = 0;
        const Outcome out = run(Op::UploadWithProgress, "/api/files/upload",
                                MultipartForm().addFile("file", m_bigFile), cancel, [&](double f) {
                                    // Cancels at the first report below one half, then counts any
                                    // reports that still arrive; none are expected.
                                    if (cancel->isCancelled()) ++progressAfterCancel;
                                    else if (f > 0 && f < 0.5) cancel->cancel();
                                });
        QVERIFY(cancel->isCancelled());
        QCOMPARE(out.results.size(), 1);
        QCOMPARE(out.result().error().status, 0);
        QCOMPARE(out.result().error().message, QString("上传已取消"));
        QCOMPARE(progressAfterCancel, 0);
        // A second cancel after the result must not produce another callback.
        cancel->cancel();  // again: nothing happens
        QTest::qWait(50);
        QCOMPARE(out.results.size(), 1);
    }

    // Cancelling while the service has the body but has not answered yet.
    void cancelWhileWaiting() {
        signIn();
        // The service holds its answer for 3 s after taking the body.
        QVERIFY(m_service->overrideRoute({{"path", "/api/files/upload"}, {"status", 200},
                                          {"body", QJsonObject{{"url", "u"}}}, {"delayMs", 3000}}));
        auto cancel = CancelToken::create();
        // The token is the timer's context object, so the cancel fires after 300 ms while the
        // service is still waiting.
        QTimer::singleShot(300, cancel.get(), &CancelToken::cancel);
        QElapsedTimer timer;
        timer.start();
        const Outcome out = run(Op::Upload, "/api/files/upload", smallForm(), cancel);
        // The bound of 2500 ms is well below the 3 s delay, so the result must have come from the
        // cancel, not the service.
        QVERIFY(timer.elapsed() < 2500);
        QCOMPARE(out.results.size(), 1);
        QCOMPARE(out.result().error().message, QString("上传已取消"));
    }

    void cancelAfterFinish() {
        signIn();
        auto cancel = CancelToken::create();
        Outcome out = run(Op::UploadWithProgress, "/api/files/upload", smallForm(), cancel);
        QVERIFY(out.result().ok());
        // Cancelling after success must neither add a result nor change the one already given.
        cancel->cancel();
        QTest::qWait(50);
        QCOMPARE(out.results.size(), 1);
        QVERIFY(out.result().ok());
    }

    // A caller that went away (page closed) is not called back.
    void contextGone() {
        signIn();
        auto context = std::make_unique<QObject>();
        bool called = false;
        // The callback is tied to context, which is destroyed before the answer can arrive.
        m_api->get("/api/user/me", context.get(), [&](JsonResult) { called = true; });
        context.reset();
        // 300 ms gives the answer time to arrive, so the check shows the callback was dropped
        // rather than still pending.
        QTest::qWait(300);
        QVERIFY(!called);
    }
};

// No GUI is needed; the QCoreApplication event loop runs the network calls and timers.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
