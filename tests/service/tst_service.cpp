// Drives the real lumova-service binary over HTTP.
#include "ServiceProcess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

#include <memory>

using lumova::test::ServiceProcess;

namespace {

// Upload limit handed to the service as --max-upload-bytes. Here it is 4 × 1024 × 1024 = 4194304
// bytes. upload_data tests exactly that size, one byte more, and three times it (12582912 bytes).
constexpr qint64 kUploadCap = 4 * 1024 * 1024;
// Error text expected for any request refused for lack of a valid session. Both authRequired and
// revokedTokensAreRefused compare against it.
const QString kSessionExpired = QStringLiteral("登录已过期，请重新登录");

// Result of one exchange made by send. The status stays 0 when the reply carries no HTTP status
// attribute, because toInt on an empty QVariant yields 0.
struct Answer {
    int status = 0;
    QByteArray body;
    // Parses the body again on every call. A body that is not a JSON object gives an empty object,
    // so error() then returns an empty string instead of failing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString error() const { return json().value(QStringLiteral("error")).toString(); }
};

// Multipart form with the field "file", its content streamed from `path`.
QHttpMultiPart* fileForm(const QString& path, const QString& fileName) {
    // The caller takes the form. send reparents it to the reply, so the form and the QFile
    // parented to it below are freed together with that reply.
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(fileName));
    // Parenting the file to the form keeps the file alive for as long as the form streams it. It
    // is never read into memory, so multi-megabyte uploads stay cheap.
    auto* file = new QFile(path, form);
    // QHttpPart needs its body device already open and readable when the multipart is posted, so
    // the open happens here rather than in send.
    file->open(QIODevice::ReadOnly);
    part.setBodyDevice(file);
    form->append(part);
    return form;
}

// Returns the raw 32-byte digest, not hex. It is only compared for equality between the local,
// stored and downloaded copies.
QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Lists every regular file below dir, descending into nested folders. A directory that does not
// exist yields an empty list, so upload can take a "before" snapshot even before the service has
// created its uploads folder.
QStringList filesUnder(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

}  // namespace

// Qt Test runs the private slots in declaration order. It calls init before each test function and
// before each of its data rows, and it feeds every *_data slot's rows to the test of the same base
// name.
class TestService : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before everything else. The shared service, and therefore every other slot,
    // depends on it succeeding.
    void initTestCase();
    // Runs before every test function and every data row, so no test sees accounts, tokens,
    // overrides or logs left behind by an earlier one.
    void init();

    void captchaIsAPlainSvgPicture();
    void randomCaptchaAnswersCaseInsensitively();
    void signIn_data();
    void signIn();
    void captchaIsSingleUse();
    void registration();
    void authRequired_data();
    void authRequired();
    void revokedTokensAreRefused();
    void upload_data();
    void upload();
    void overridesAnswerInsteadOfRoutes();
    void overriddenUploadStillDrainsBody();
    void requestLogShowsWhatClientsSent();
    void stateSurvivesRestart();

private:
    // Sends one request to service, or to the shared service when service is null. It blocks until
    // the reply finishes or 20 seconds pass. A non-null form is posted as multipart no matter what
    // verb and body say.
    Answer send(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body = {},
                const QString& token = {}, QHttpMultiPart* form = nullptr,
                ServiceProcess* service = nullptr);
    // Serialises body as compact JSON and sends it with POST. An empty object still goes out as
    // "{}", so a JSON content type is always set.
    Answer postJson(const QString& path, const QJsonObject& body, const QString& token = {},
                    ServiceProcess* service = nullptr);
    // Requests a new captcha from the chosen service and returns only its id. If the reply lacks
    // one, the result is an empty string.
    QString freshCaptcha(ServiceProcess* service = nullptr);
    // Writes a scratch file of exactly size bytes and returns its path. If the file cannot be
    // opened, it returns an empty string.
    QString writeFile(const QString& name, qint64 size);

    // A single access manager carries every request, including those aimed at the extra
    // ServiceProcess instances that some tests start.
    QNetworkAccessManager m_network;
    // Data directory of the shared service. The upload tests inspect its uploads folder directly
    // on disk.
    QTemporaryDir m_dataDir;
    // Holds the files made by writeFile. Names are reused, so writing a name again overwrites the
    // earlier content.
    QTemporaryDir m_scratch;
    // Created in initTestCase. Every slot that dereferences it relies on that slot having
    // succeeded.
    std::unique_ptr<ServiceProcess> m_service;
};

Answer TestService::send(const QByteArray& verb, const QString& pathAndQuery,
                         const QByteArray& body, const QString& token, QHttpMultiPart* form,
                         ServiceProcess* service) {
    // Tests that start their own service pass it in. Every other call goes to the shared one.
    ServiceProcess* target = service ? service : m_service.get();
    // A path that begins with a slash replaces the base URL's path and keeps its own query, so
    // "/api/files/chat-upload?sessionId=c1" arrives intact. An absolute URL, such as an avatar
    // link, resolves to itself.
    const QUrl url = target->baseUrl().resolved(QUrl(pathAndQuery));
    QNetworkRequest request(url);
    // An empty token sends no Authorization header at all. The anonymous cases in authRequired and
    // requestLogShowsWhatClientsSent rely on this.
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = nullptr;
    // The multipart path always uses POST and ignores both verb and body. Handing the form to the
    // reply ties its lifetime, and that of its streamed file, to the reply.
    if (form) {
        reply = m_network.post(request, form);
        form->setParent(reply);
    } else {
        // Only non-empty bodies get a JSON content type. A GET therefore carries neither a body
        // nor that header.
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // sendCustomRequest lets any verb share this code path. An empty QByteArray means no body
        // is sent.
        reply = m_network.sendCustomRequest(request, verb, body);
    }
    // The local event loop turns the asynchronous reply into a blocking call. The loop ends on
    // finished or after 20000 ms, whichever comes first.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer uses the loop as its context, so it is dropped if the loop is destroyed first.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    // If the time limit ended the wait before any status arrived, status reads as 0 and the body
    // holds whatever was received so far.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    // Deferred deletion frees the reply, and any form it owns, the next time control returns to an
    // event loop.
    reply->deleteLater();
    return answer;
}

Answer TestService::postJson(const QString& path, const QJsonObject& body, const QString& token,
                             ServiceProcess* service) {
    // Because even "{}" is non-empty, send attaches application/json to every call made through
    // here.
    return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token, nullptr,
                service);
}

QString TestService::freshCaptcha(ServiceProcess* service) {
    return send("GET", QStringLiteral("/api/auth/captcha"), {}, {}, nullptr, service)
        .json()
        .value(QStringLiteral("captchaId"))
        .toString();
}

// Example: size 1000 writes one chunk of min(1000, 65536) bytes. The cap, 4194304, is exactly 64
// full blocks. 3145745 bytes is 48 full blocks followed by 17 bytes.
QString TestService::writeFile(const QString& name, qint64 size) {
    const QString path = m_scratch.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    QByteArray block(64 * 1024, Qt::Uninitialized);
    // Each byte is (i × 31 + size) & 0xff. The pattern therefore depends on the size, and files of
    // different sizes differ from their first bytes.
    for (int i = 0; i < block.size(); ++i) block[i] = char((i * 31 + size) & 0xff);
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), qMin<qint64>(left, block.size()));
    return path;
}

void TestService::initTestCase() {
    // QTemporaryDir creates its directory on construction. isValid is false when that creation
    // failed.
    QVERIFY(m_dataDir.isValid());
    QVERIFY(m_scratch.isValid());
    // Every later test runs against this process, with its own empty data directory and the 4 MiB
    // upload cap.
    m_service = std::make_unique<ServiceProcess>(
        QStringList{QStringLiteral("--data-dir"), m_dataDir.path(),
                    QStringLiteral("--max-upload-bytes"), QString::number(kUploadCap)});
    QVERIFY(m_service->start());
    // Other tests sign in as the demo account and use its password literally, so both values are
    // pinned here.
    QCOMPARE(m_service->demoAccount(), QStringLiteral("demo"));
    QCOMPARE(m_service->demoPassword(), QStringLiteral("lumova-demo"));
}

void TestService::init() {
    // Restores the shared service to its starting state. Tests that start their own ServiceProcess
    // leave this one untouched.
    QVERIFY(m_service->reset());
}

// Walks the SVG string from the JSON reply with a streaming reader. It records every element name,
// rejects any attribute whose name contains href, checks the root element's name and size, and
// concatenates the character data found inside text elements.
void TestService::captchaIsAPlainSvgPicture() {
    const Answer answer = send("GET", QStringLiteral("/api/auth/captcha"));
    QCOMPARE(answer.status, 200);
    QVERIFY(!answer.json().value(QStringLiteral("captchaId")).toString().isEmpty());

    QXmlStreamReader xml(answer.json().value(QStringLiteral("svg")).toString());
    QString drawnText;
    QStringList elements;
    bool inText = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            elements << xml.name().toString();
            // Set on every start element, so only character data inside a text element counts. Any
            // other element start, or any end, switches collection off again.
            inText = xml.name() == QLatin1String("text");
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                QVERIFY2(!attribute.name().contains(QLatin1String("href")),
                         "no external references");
            // Exactly one recorded name means this is the root element.
            if (elements.size() == 1) {
                QCOMPARE(xml.name(), QLatin1String("svg"));
                QCOMPARE(xml.attributes().value(QLatin1String("width")), QLatin1String("120"));
                QCOMPARE(xml.attributes().value(QLatin1String("height")), QLatin1String("40"));
            }
        } else if (xml.isCharacters() && inText) {
            // Trimming drops the whitespace and newlines around each glyph, so the joined text can
            // equal the fixed code exactly.
            drawnText += xml.text().trimmed();
        } else if (xml.isEndElement()) {
            inText = false;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Whitelist of element names. Any other element, such as script, image or foreignObject, fails
    // the test with its name in the message.
    const QStringList allowed{"svg", "rect", "line", "path", "text"};
    for (const QString& name : std::as_const(elements))
        QVERIFY2(allowed.contains(name), qPrintable(name));
    // Expects four text elements, whose joined characters must equal
    // ServiceProcess::fixedCaptcha().
    QCOMPARE(elements.count(QStringLiteral("text")), 4);
    QCOMPARE(drawnText, ServiceProcess::fixedCaptcha());
}

void TestService::randomCaptchaAnswersCaseInsensitively() {
    // Passes an empty value for --fixed-captcha. The test then expects a random code, which it
    // reads back through the control endpoint on this separate process.
    ServiceProcess random({QStringLiteral("--fixed-captcha"), QString()});
    QVERIFY(random.start());
    const QString id = freshCaptcha(&random);
    int status = 0;
    const QJsonObject latest =
        random.call("GET", QStringLiteral("/control/captcha/latest"), {}, &status);
    QCOMPARE(status, 200);
    QCOMPARE(latest.value(QStringLiteral("captchaId")).toString(), id);
    const QString code = latest.value(QStringLiteral("code")).toString();
    QCOMPARE(code.size(), 4);
    // Every character must be a letter or digit and must not be one of the easily confused glyphs
    // listed.
    for (const QChar c : code) {
        QVERIFY(c.isLetterOrNumber());
        QVERIFY2(!QStringLiteral("0Oo1lIi").contains(c), qPrintable(code));
    }

    // The code goes out lower-cased and padded with a space on each side, so a 200 shows the
    // comparison ignores case and surrounding spaces. For example, "AbX7" is sent as " abx7 ".
    const Answer answer = postJson(QStringLiteral("/api/auth/login/account"),
                                   {{"account", random.demoAccount()},
                                    {"password", random.demoPassword()},
                                    {"captchaId", id},
                                    {"captchaCode", QStringLiteral(" %1 ").arg(code.toLower())}},
                                   {}, &random);
    QCOMPARE(answer.status, 200);
}

// Each row pairs an account, which may be an account name or a phone number, a password and a
// captcha code with the expected status and error text. Captcha failures expect 400, credential
// failures 401.
void TestService::signIn_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("captchaCode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString pw = QStringLiteral("lumova-demo");
    const QString code = ServiceProcess::fixedCaptcha();
    QTest::newRow("account name") << "demo" << pw << code << 200 << QString();
    QTest::newRow("phone") << "13800000000" << pw << code << 200 << QString();
    QTest::newRow("wrong password") << "demo"
                                    << "lumova-dem0" << code << 401 << "账号或密码错误";
    QTest::newRow("unknown account") << "nobody" << pw << code << 401 << "账号或密码错误";
    QTest::newRow("empty password") << "demo"
                                    << "" << code << 401 << "账号或密码错误";
    QTest::newRow("wrong captcha") << "demo" << pw << "1357" << 400 << "验证码错误或已过期";
    QTest::newRow("no captcha") << "demo" << pw << "" << 400 << "验证码错误或已过期";
}

// Each row fetches its own captcha id. The shared service draws ServiceProcess::fixedCaptcha(), as
// captchaIsAPlainSvgPicture checks, so rows sending that code get past the captcha check.
void TestService::signIn() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, captchaCode);
    QFETCH(int, status);
    QFETCH(QString, error);

    const Answer answer =
        postJson(QStringLiteral("/api/auth/login/account"), {{"account", account},
                                                             {"password", password},
                                                             {"captchaId", freshCaptcha()},
                                                             {"captchaCode", captchaCode}});
    QCOMPARE(answer.status, status);
    // Failing rows end after their error text matches. Only successful rows go on to inspect the
    // token, user and workspaces.
    if (status != 200) {
        QCOMPARE(answer.error(), error);
        return;
    }
    const QJsonObject body = answer.json();
    const QString token = body.value(QStringLiteral("token")).toString();
    // Thirty-two bytes times 4/3 is 42.67, which rounds up to at least 43 characters when encoded
    // without padding.
    QVERIFY2(token.size() >= 43, qPrintable(token));  // 32 random bytes, base64url
    const QJsonObject user = body.value(QStringLiteral("user")).toObject();
    QCOMPARE(user.value(QStringLiteral("id")).toString(), QStringLiteral("u_demo"));
    QCOMPARE(user.value(QStringLiteral("name")).toString(), QStringLiteral("林小满"));
    QCOMPARE(user.value(QStringLiteral("phone")).toString(), QStringLiteral("13800000000"));
    // Order matters: the default workspace is expected at index 0.
    const QJsonArray workspaces = body.value(QStringLiteral("workspaces")).toArray();
    QCOMPARE(workspaces.size(), 3);
    QCOMPARE(workspaces.at(0)["id"].toString(), QStringLiteral("ws_default"));
    QCOMPARE(workspaces.at(0)["isDefault"].toBool(), true);
    QCOMPARE(workspaces.at(2)["icon"].toString(), QStringLiteral("🎨"));

    const Answer me = send("GET", QStringLiteral("/api/user/me"), {}, token);
    QCOMPARE(me.status, 200);
    // Both fields describe the same balance, creditsMilli being credits times 1000: 1280 × 1000 =
    // 1280000.
    QCOMPARE(me.json().value(QStringLiteral("credits")).toDouble(), 1280.0);
    QCOMPARE(me.json().value(QStringLiteral("creditsMilli")).toDouble(), 1280000.0);
    // The avatar link is fetched without a token, so it must be publicly readable.
    const Answer avatar = send("GET", me.json().value(QStringLiteral("avatar")).toString());
    QCOMPARE(avatar.status, 200);
    QVERIFY(avatar.body.startsWith("<svg"));
}

// A captcha id is consumed by any attempt that passes the captcha check, whether or not the
// password then matches. After a 401 the same id with the right password gets 400, and after a 200
// its reuse also gets 400.
void TestService::captchaIsSingleUse() {
    const auto attempt = [this](const QString& id, const QString& password) {
        return postJson(QStringLiteral("/api/auth/login/account"),
                        {{"account", "demo"},
                         {"password", password},
                         {"captchaId", id},
                         {"captchaCode", ServiceProcess::fixedCaptcha()}});
    };
    const QString afterFailure = freshCaptcha();
    QCOMPARE(attempt(afterFailure, QStringLiteral("wrong")).status, 401);
    QCOMPARE(attempt(afterFailure, m_service->demoPassword()).status, 400);

    const QString afterSuccess = freshCaptcha();
    QCOMPARE(attempt(afterSuccess, m_service->demoPassword()).status, 200);
    const Answer reuse = attempt(afterSuccess, m_service->demoPassword());
    QCOMPARE(reuse.status, 400);
    QCOMPARE(reuse.error(), QStringLiteral("验证码错误或已过期"));
}

void TestService::registration() {
    // Each call fetches a fresh captcha, so refusals come from the invite or the phone, never from
    // a spent captcha.
    const auto registerWith = [this](const QString& invite, const QString& phone) {
        return postJson(QStringLiteral("/api/auth/register"),
                        {{"inviteCode", invite},
                         {"name", "新同事"},
                         {"phone", phone},
                         {"password", "Secret#2026"},
                         {"captchaId", freshCaptcha()},
                         {"captchaCode", ServiceProcess::fixedCaptcha()}});
    };

    // A valid invite creates the user with 1000 credits and one default workspace, the same one
    // later listed by /api/user/workspaces.
    const Answer first = registerWith(QStringLiteral("LUMOVA2026"), QStringLiteral("13912345678"));
    QCOMPARE(first.status, 200);
    const QJsonObject user = first.json().value(QStringLiteral("user")).toObject();
    QCOMPARE(user.value(QStringLiteral("name")).toString(), QStringLiteral("新同事"));
    QCOMPARE(user.value(QStringLiteral("credits")).toDouble(), 1000.0);
    const QJsonArray workspaces = first.json().value(QStringLiteral("workspaces")).toArray();
    QCOMPARE(workspaces.size(), 1);
    QCOMPARE(workspaces.at(0)["name"].toString(), QStringLiteral("我的空间"));
    QCOMPARE(workspaces.at(0)["icon"].toString(), QStringLiteral("✨"));
    QCOMPARE(workspaces.at(0)["isDefault"].toBool(), true);
    const QString token = first.json().value(QStringLiteral("token")).toString();
    const Answer listed = send("GET", QStringLiteral("/api/user/workspaces"), {}, token);
    QCOMPARE(listed.status, 200);
    QCOMPARE(listed.json().value(QStringLiteral("workspaces")).toArray(), workspaces);

    // Reusing a spent invite and using an unknown one produce the same status and text.
    const Answer inviteUsed =
        registerWith(QStringLiteral("LUMOVA2026"), QStringLiteral("13912345679"));
    QCOMPARE(inviteUsed.status, 400);
    QCOMPARE(inviteUsed.error(), QStringLiteral("邀请码无效或已被使用"));
    QCOMPARE(registerWith(QStringLiteral("NOSUCHCODE"), QStringLiteral("13912345679")).error(),
             QStringLiteral("邀请码无效或已被使用"));

    // Both the demo user's phone and the phone just registered are refused, even with a
    // still-unused invite. The registration that follows sends that invite in lower case, so its
    // 200 also shows invite codes match regardless of case.
    for (const QString& taken : {QStringLiteral("13800000000"), QStringLiteral("13912345678")}) {
        const Answer duplicate = registerWith(QStringLiteral("WELCOME88"), taken);
        QCOMPARE(duplicate.status, 400);
        QCOMPARE(duplicate.error(), QStringLiteral("该手机号已注册"));
    }
    // The refused attempts did not use the invitation up.
    QCOMPARE(registerWith(QStringLiteral("welcome88"), QStringLiteral("13912345679")).status, 200);

    // Signing in by phone with the new password must yield the same user id as the one returned at
    // registration.
    const Answer signIn = postJson(QStringLiteral("/api/auth/login/account"),
                                   {{"account", "13912345678"},
                                    {"password", "Secret#2026"},
                                    {"captchaId", freshCaptcha()},
                                    {"captchaCode", ServiceProcess::fixedCaptcha()}});
    QCOMPARE(signIn.status, 200);
    QCOMPARE(signIn.json()["user"].toObject()["id"], user.value(QStringLiteral("id")));
}

// Covers GET, JSON POST and multipart POST on user, client and file routes, each with no token or
// an unknown one. Every row must get 401 with the session text.
void TestService::authRequired_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("multipart");

    QTest::newRow("me without token") << QByteArray("GET") << "/api/user/me"
                                      << "" << false;
    QTest::newRow("me with unknown token") << QByteArray("GET") << "/api/user/me"
                                           << "x1" << false;
    QTest::newRow("workspaces") << QByteArray("GET") << "/api/user/workspaces"
                                << "" << false;
    QTest::newRow("presence") << QByteArray("POST") << "/api/client/presence"
                              << "" << false;
    QTest::newRow("chat upload") << QByteArray("POST") << "/api/files/chat-upload?sessionId=c1"
                                 << "" << true;
    QTest::newRow("upload, unknown token") << QByteArray("POST") << "/api/files/upload"
                                           << "bogus" << true;
}

void TestService::authRequired() {
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QString, token);
    QFETCH(bool, multipart);

    // Multipart rows upload 300 × 1024 = 307200 bytes, well under the cap, so the 401 cannot come
    // from the size check.
    QHttpMultiPart* form = multipart ? fileForm(writeFile(QStringLiteral("auth.bin"), 300 * 1024),
                                                QStringLiteral("auth.bin"))
                                     : nullptr;
    // POST rows send "{}", so they carry a JSON content type. Multipart rows ignore verb and body
    // inside send.
    const Answer answer =
        send(verb, path, verb == "POST" ? QByteArray("{}") : QByteArray(), token, form);
    QCOMPARE(answer.status, 401);
    QCOMPARE(answer.error(), kSessionExpired);
}

void TestService::revokedTokensAreRefused() {
    // A token that works before revokeTokens must be refused afterwards, while a fresh sign-in
    // still issues a new token.
    const QString token = m_service->signInDemo();
    QVERIFY(!token.isEmpty());
    QCOMPARE(send("GET", QStringLiteral("/api/user/me"), {}, token).status, 200);
    QVERIFY(m_service->revokeTokens());
    const Answer answer = send("GET", QStringLiteral("/api/user/me"), {}, token);
    QCOMPARE(answer.status, 401);
    QCOMPARE(answer.error(), kSessionExpired);
    QVERIFY(!m_service->signInDemo().isEmpty());
}

// Columns are the endpoint, the filename put in the form, the byte count, the expected status, and
// the stored name and MIME type. MIME type is checked only for chat uploads, and rows expecting
// 413 leave the last two empty.
void TestService::upload_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("mimeType");

    // 3 × 1024 × 1024 + 17 = 3145745 bytes under a non-ASCII name, which is expected to be stored
    // unchanged.
    QTest::newRow("chat upload") << "/api/files/chat-upload?sessionId=c1"
                                 << "季度报告.pdf" << qint64(3 * 1024 * 1024 + 17) << 200
                                 << "季度报告.pdf"
                                 << "application/pdf";
    // Path parts in the sent name are dropped, leaving only the last component.
    QTest::newRow("folders in the name are dropped")
        << "/api/files/chat-upload?sessionId=c1"
        << "../../../etc/cron.d/x.txt" << qint64(1000) << 200 << "x.txt"
        << "text/plain";
    // A name with no usable part is expected to be stored as "file" with a generic binary type.
    QTest::newRow("hidden name") << "/api/files/chat-upload?sessionId=c1"
                                 << ".." << qint64(10) << 200 << "file"
                                 << "application/octet-stream";
    // 4194304 bytes is accepted, so the cap is inclusive. The next row, 4194305 bytes, expects
    // 413.
    QTest::newRow("exactly the cap") << "/api/files/upload"
                                     << "photo.png" << kUploadCap << 200 << "photo.png"
                                     << "image/png";
    QTest::newRow("over the cap") << "/api/files/chat-upload?sessionId=c1"
                                  << "big.bin" << kUploadCap + 1 << 413 << ""
                                  << "";
    QTest::newRow("far over the cap") << "/api/files/upload"
                                      << "huge.bin" << 3 * kUploadCap << 413 << ""
                                      << "";
}

// Writes and hashes the local file, snapshots the uploads folder and posts the file. A refused
// upload must leave the folder as it was and the session usable. An accepted upload must add
// exactly one file whose name, size and hash match.
void TestService::upload() {
    QFETCH(QString, endpoint);
    QFETCH(QString, sentName);
    QFETCH(qint64, size);
    QFETCH(int, status);
    QFETCH(QString, storedName);
    QFETCH(QString, mimeType);

    const QString token = m_service->signInDemo();
    // Every row reuses the same scratch name, overwriting the previous row's file.
    const QString local = writeFile(QStringLiteral("upload.bin"), size);
    QFile localFile(local);
    QVERIFY(localFile.open(QIODevice::ReadOnly));
    const QByteArray digest = sha256(localFile.readAll());
    const QString uploads = m_dataDir.filePath(QStringLiteral("uploads"));
    const QStringList before = filesUnder(uploads);

    const Answer answer = send("POST", endpoint, {}, token, fileForm(local, sentName));
    QCOMPARE(answer.status, status);
    if (status != 200) {
        QCOMPARE(answer.error(), QStringLiteral("文件过大"));
        QCOMPARE(filesUnder(uploads), before);  // nothing left behind
        // After the body is refused, the same token must still get normal answers.
        QCOMPARE(send("GET", QStringLiteral("/api/user/me"), {}, token).status, 200);
        return;
    }

    const QStringList after = filesUnder(uploads);
    // Set difference between the two snapshots. For example, before {a} and after {a, b} leave
    // {b}, and exactly one new path is required.
    const QStringList added = QSet<QString>(after.begin(), after.end())
                                  .subtract(QSet<QString>(before.begin(), before.end()))
                                  .values();
    QCOMPARE(added.size(), 1);
    const QFileInfo stored(added.first());
    QCOMPARE(stored.fileName(), storedName);
    QCOMPARE(stored.size(), size);
    // The stored path must start with the uploads folder plus a slash. A sent name that climbs
    // with ".." cannot land outside it, and the slash also excludes a sibling folder whose name
    // merely starts the same way.
    QVERIFY(stored.absoluteFilePath().startsWith(QDir(uploads).absolutePath() + QLatin1Char('/')));
    QFile storedFile(stored.absoluteFilePath());
    QVERIFY(storedFile.open(QIODevice::ReadOnly));
    QCOMPARE(sha256(storedFile.readAll()), digest);

    const QJsonObject body = answer.json();
    // Chat uploads answer with size, mimeType and a serverPath relative to the data directory. The
    // plain upload answers with a URL on the service's base URL instead.
    if (endpoint.startsWith(QLatin1String("/api/files/chat-upload"))) {
        QCOMPARE(body.value(QStringLiteral("size")).toDouble(), double(size));
        QCOMPARE(body.value(QStringLiteral("mimeType")).toString(), mimeType);
        QCOMPARE(
            QDir(m_dataDir.path()).filePath(body.value(QStringLiteral("serverPath")).toString()),
            stored.absoluteFilePath());
    } else {
        const QString url = body.value(QStringLiteral("url")).toString();
        QVERIFY2(url.startsWith(m_service->baseUrl().toString() + QLatin1Char('/')),
                 qPrintable(url));
        // Only the URL's path is sent, and send resolves it against the shared base URL. Fully
        // encoded form keeps the percent-escapes of names that are not ASCII.
        const Answer fetched = send("GET", QUrl(url).path(QUrl::FullyEncoded), {}, token);
        QCOMPARE(fetched.status, 200);
        QCOMPARE(sha256(fetched.body), digest);
    }
}

void TestService::overridesAnswerInsteadOfRoutes() {
    const QString token = m_service->signInDemo();
    QVERIFY(m_service->overrideRoute({{"method", "GET"},
                                      {"path", "/api/user/me"},
                                      {"status", 503},
                                      {"body", QJsonObject{{"error", "维护中"}}},
                                      {"times", 1}}));
    const Answer once = send("GET", QStringLiteral("/api/user/me"), {}, token);
    QCOMPARE(once.status, 503);
    QCOMPARE(once.error(), QStringLiteral("维护中"));
    QCOMPARE(send("GET", QStringLiteral("/api/user/me"), {}, token).status, 200);

    // A prefix rule answers every path below it until reset; other methods are not affected.
    QVERIFY(
        m_service->overrideRoute({{"method", "GET"}, {"path", "/api/user/*"}, {"status", 500}}));
    QCOMPARE(send("GET", QStringLiteral("/api/user/workspaces"), {}, token).status, 500);
    QCOMPARE(send("GET", QStringLiteral("/api/user/me"), {}, token).status, 500);
    // The GET rule leaves this POST untouched, even though it is below /api/.
    QCOMPARE(postJson(QStringLiteral("/api/client/presence"), {}, token).status, 200);
    // reset drops the override rules as well, so the real route answers again.
    QVERIFY(m_service->reset());
    QCOMPARE(send("GET", QStringLiteral("/api/user/workspaces"), {}, token).status, 200);

    // A repeated text body, as large as a test of oversized answers needs.
    QVERIFY(m_service->overrideRoute(
        {{"path", "/api/auth/captcha"}, {"status", 200}, {"bodyText", "ab"}, {"repeat", 3000000}}));
    // This rule names no method and still answers this GET. "ab" repeated 3000000 times gives
    // 6000000 bytes.
    const Answer big = send("GET", QStringLiteral("/api/auth/captcha"));
    QCOMPARE(big.status, 200);
    QCOMPARE(big.body.size(), 6000000);
    QVERIFY(big.body.startsWith("abab") && big.body.endsWith("abab"));

    // Bad rules are refused.
    QVERIFY(!m_service->overrideRoute({{"path", "api/no-slash"}, {"status", 500}}));
    // A rule missing a leading slash is refused, and so is one that gives a path alone.
    QVERIFY(!m_service->overrideRoute({{"path", "/api/user/me"}}));
}

// The rule answers 507 while a 2 × 1024 × 1024 = 2097152 byte upload is being sent. The client
// must still receive that answer, no file may appear, and the next request on the same token must
// succeed.
void TestService::overriddenUploadStillDrainsBody() {
    const QString token = m_service->signInDemo();
    const QString uploads = m_dataDir.filePath(QStringLiteral("uploads"));
    const QStringList before = filesUnder(uploads);
    // The rule's path has no query, yet it is expected to catch the request sent with
    // "?sessionId=c9".
    QVERIFY(m_service->overrideRoute({{"path", "/api/files/chat-upload"},
                                      {"status", 507},
                                      {"body", QJsonObject{{"error", "空间不足"}}}}));
    const QString local = writeFile(QStringLiteral("drain.bin"), 2 * 1024 * 1024);
    const Answer answer = send("POST", QStringLiteral("/api/files/chat-upload?sessionId=c9"), {},
                               token, fileForm(local, QStringLiteral("drain.bin")));
    QCOMPARE(answer.status, 507);
    QCOMPARE(answer.error(), QStringLiteral("空间不足"));
    QCOMPARE(filesUnder(uploads), before);
    QCOMPARE(send("GET", QStringLiteral("/api/user/me"), {}, token).status, 200);
}

void TestService::requestLogShowsWhatClientsSent() {
    const QString token = m_service->signInDemo();
    // Resetting after sign-in leaves only the three requests below in the log, while the token
    // stays valid, since later calls with it succeed.
    QVERIFY(m_service->reset());
    // Sent without a token, so its entry must show hasAuthorization false.
    QCOMPARE(send("GET", QStringLiteral("/api/user/workspaces")).status, 401);
    const QJsonObject presence{{"version", "1.0.0"},
                               {"platform", "linux"},
                               {"deviceId", "dev-1"},
                               {"launchId", "launch-1"}};
    const Answer ok = postJson(QStringLiteral("/api/client/presence"), presence, token);
    QCOMPARE(ok.status, 200);
    QCOMPARE(ok.json().value(QStringLiteral("ok")).toBool(), true);
    // The reply is ignored; only the query recorded in the log is checked.
    send("GET", QStringLiteral("/api/conversations?workspaceId=ws_default"), {}, token);

    const QJsonArray log = m_service->requests();  // control calls are not logged
    QCOMPARE(log.size(), 3);
    const QJsonObject anonymous = log.at(0).toObject();
    QCOMPARE(anonymous["path"].toString(), QStringLiteral("/api/user/workspaces"));
    QCOMPARE(anonymous["hasAuthorization"].toBool(), false);
    const QJsonObject reported = log.at(1).toObject();
    QCOMPARE(reported["method"].toString(), QStringLiteral("POST"));
    QCOMPARE(reported["path"].toString(), QStringLiteral("/api/client/presence"));
    QCOMPARE(reported["hasAuthorization"].toBool(), true);
    QCOMPARE(reported["authorization"].toString(), QStringLiteral("Bearer ") + token);
    // The logged body is raw text, and it must parse back to exactly the object that was sent.
    QCOMPARE(QJsonDocument::fromJson(reported["body"].toString().toUtf8()).object(), presence);
    QCOMPARE(log.at(2)["query"].toString(), QStringLiteral("workspaceId=ws_default"));

    int status = 0;
    // Presence reports are kept apart from the request log. The newest one must carry the device
    // id sent above, attributed to the demo user's id.
    const QJsonObject reports =
        m_service->call("GET", QStringLiteral("/control/presence"), {}, &status);
    QCOMPARE(status, 200);
    const QJsonObject last = reports["reports"].toArray().last().toObject();
    QCOMPARE(last["deviceId"].toString(), QStringLiteral("dev-1"));
    QCOMPARE(last["userId"].toString(), QStringLiteral("u_demo"));
}

// Two processes run in turn on one data directory. The first lives in an inner block so it is
// destroyed before state.json is read and before the second process starts.
void TestService::stateSurvivesRestart() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList args{QStringLiteral("--data-dir"), dir.path()};
    QString token;
    {
        ServiceProcess first(args);
        QVERIFY(first.start());
        const Answer registered = postJson(QStringLiteral("/api/auth/register"),
                                           {{"inviteCode", "INVITE0001"},
                                            {"name", "回访用户"},
                                            {"phone", "13700001111"},
                                            {"password", "Pa55-word!"},
                                            {"captchaId", freshCaptcha(&first)},
                                            {"captchaCode", ServiceProcess::fixedCaptcha()}},
                                           {}, &first);
        QCOMPARE(registered.status, 200);
        token = registered.json().value(QStringLiteral("token")).toString();
    }

    // The persisted state must not contain the new user's password, the demo password or the
    // issued token in plain form.
    QFile stateFile(QDir(dir.path()).filePath(QStringLiteral("state.json")));
    QVERIFY(stateFile.open(QIODevice::ReadOnly));
    const QByteArray stored = stateFile.readAll();
    for (const QByteArray& secret :
         {QByteArray("Pa55-word!"), QByteArray("lumova-demo"), token.toUtf8()})
        QVERIFY2(!stored.contains(secret), "secrets are kept only as hashes");

    // Restarted with another demo password: the setting wins, everything else is kept.
    ServiceProcess second(
        args + QStringList{QStringLiteral("--demo-password"), QStringLiteral("other-pw")});
    // The second process must accept the earlier token and keep the invite spent. The old demo
    // password must now get 401.
    QVERIFY(second.start());
    QCOMPARE(second.demoPassword(), QStringLiteral("other-pw"));
    QVERIFY(!second.signInDemo().isEmpty());
    // A token issued by the first process works on the second, so sessions are persisted to the
    // data directory.
    QCOMPARE(send("GET", QStringLiteral("/api/user/me"), {}, token, nullptr, &second).status, 200);
    const Answer again = postJson(QStringLiteral("/api/auth/register"),
                                  {{"inviteCode", "INVITE0001"},
                                   {"name", "另一位"},
                                   {"phone", "13700002222"},
                                   {"password", "x"},
                                   {"captchaId", freshCaptcha(&second)},
                                   {"captchaCode", ServiceProcess::fixedCaptcha()}},
                                  {}, &second);
    QCOMPARE(again.error(), QStringLiteral("邀请码无效或已被使用"));
    const Answer oldPassword = postJson(QStringLiteral("/api/auth/login/account"),
                                        {{"account", "demo"},
                                         {"password", "lumova-demo"},
                                         {"captchaId", freshCaptcha(&second)},
                                         {"captchaCode", ServiceProcess::fixedCaptcha()}},
                                        {}, &second);
    QCOMPARE(oldPassword.status, 401);
}

// Generates a main with a QCoreApplication, which is enough for the network stack and the event
// loops used in send.
QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
