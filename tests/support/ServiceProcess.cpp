/*
 * Launches the service binary with port 0 for both HTTP and realtime and with the fixed captcha.
 * start() then reads its stdout line by line, taking KEY=VALUE lines that begin with LUMOVA_ as
 * URLs and demo credentials, until the ready line arrives. After that, every control and sign-in
 * helper goes through call(), which sends one JSON request through the shared network manager and
 * blocks in a nested event loop until the reply comes or 10 s pass. call() builds its URLs from
 * the base URL that start() records, so start() must succeed first; stop() ends the process and
 * runs again from the destructor.
 */
#include "ServiceProcess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <csignal>
#endif

namespace lumova::test {

namespace {
constexpr int kCallTimeoutMs = 10000;

QString serviceBinary() {
    const QString fromEnv = qEnvironmentVariable("LUMOVA_SERVICE_BIN");
    // The environment variable wins when it is set and non-empty; otherwise the path compiled in
    // as LUMOVA_SERVICE_BIN is used.
    return fromEnv.isEmpty() ? QStringLiteral(LUMOVA_SERVICE_BIN) : fromEnv;
}
}  // namespace

ServiceProcess::ServiceProcess(QStringList extraArgs)
    : m_args(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--fixed-captcha"), fixedCaptcha(),
                         QStringLiteral("--realtime-port"), QStringLiteral("0")} +
             extraArgs) {}

ServiceProcess::~ServiceProcess() {
    stop();
}

bool ServiceProcess::start(int timeoutMs) {
    m_process.setProgram(serviceBinary());
    m_process.setArguments(m_args);
    // Only standard output is captured for the KEY=VALUE lines; the child's stderr goes straight
    // to the test's own stderr.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // The service must not outlive a test that crashes.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        qWarning("ServiceProcess: cannot start %s: %s", qPrintable(serviceBinary()),
                 qPrintable(m_process.errorString()));
        return false;
    }

    // This deadline is separate from the timeoutMs already spent in waitForStarted, so start() can
    // take up to twice timeoutMs in all.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            // Every line is kept so that a failed start can print what the service said.
            seen += line.toUtf8() + '\n';
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // The line is split at the first '=', so "LUMOVA_DEMO_PASSWORD=a=b" gives the key
            // LUMOVA_DEMO_PASSWORD and the value "a=b".
            if (!line.startsWith(QLatin1String("LUMOVA_")) || eq < 0) continue;
            const QString key = line.left(eq);
            const QString value = line.mid(eq + 1);
            if (key == QLatin1String("LUMOVA_SERVICE_URL"))
                m_baseUrl = QUrl(value);
            else if (key == QLatin1String("LUMOVA_REALTIME_URL"))
                m_realtimeUrl = QUrl(value);
            else if (key == QLatin1String("LUMOVA_DEMO_ACCOUNT"))
                m_demoAccount = value;
            else if (key == QLatin1String("LUMOVA_DEMO_PASSWORD"))
                m_demoPassword = value;
            else if (key == QLatin1String("LUMOVA_READY") && value == QLatin1String("1")) {
                // Later output is not needed, but the pipe must not fill up.
                QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                                 [this] { m_process.readAllStandardOutput(); });
                // Ready only counts if a valid service URL was seen before it; the process keeps
                // running whichever result is returned.
                return m_baseUrl.isValid();
            }
        }
        // A service that has exited cannot become ready, so waiting stops before the deadline.
        if (m_process.state() == QProcess::NotRunning) break;
        // The wait never drops below 1 ms as the deadline runs out.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    qWarning("ServiceProcess: service not ready; output so far:\n%s", seen.constData());
    // A service that printed no ready line, or died, is ended here rather than left running.
    stop();
    return false;
}

void ServiceProcess::stop() {
    // Nothing is done when the process was never started or has already ended, so repeating stop()
    // from the destructor costs nothing.
    if (m_process.state() == QProcess::NotRunning) return;
    // Terminate comes first with 5 s to exit, then kill with another 5 s.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QJsonObject ServiceProcess::call(const QByteArray& method, const QString& path,
                                 const QJsonObject& body, int* status, const QString& token) {
    // The status stays 0 until a reply arrives, so a timeout leaves it at 0.
    if (status) *status = 0;
    QUrl url = m_baseUrl;
    // The query is split off by hand so a '?' is not taken as part of the path: "/control/x?a=1"
    // becomes path "/control/x" and query "a=1".
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    url.setPath(q < 0 ? path : path.left(q));
    if (q >= 0) url.setQuery(path.mid(q + 1));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // GET and DELETE go without a body; any other method sends body as compact JSON, and an empty
    // object becomes "{}".
    const bool hasBody = method != "GET" && method != "DELETE";
    QNetworkReply* reply = m_network.sendCustomRequest(
        request, method,
        hasBody ? QJsonDocument(body).toJson(QJsonDocument::Compact) : QByteArray());

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer's context is the loop, so it cannot fire into anything once this call has returned
    // and the loop is gone.
    QTimer::singleShot(kCallTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // A reply that is still unfinished means the timeout ended the loop, so the request is aborted
    // and nothing is reported.
    if (!reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        return {};
    }
    if (status) *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An empty body, or one that is not a JSON object, yields an empty object; the status still
    // tells the caller what came back.
    const QJsonObject result = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return result;
}

bool ServiceProcess::overrideRoute(const QJsonObject& rule) {
    int status = 0;
    call("POST", QStringLiteral("/control/override"), rule, &status);
    // Only a 200 answer counts here; the body of the reply is not looked at.
    return status == 200;
}

bool ServiceProcess::reset() {
    int status = 0;
    call("POST", QStringLiteral("/control/reset"), {}, &status);
    return status == 200;
}

QJsonArray ServiceProcess::requests() {
    int status = 0;
    const QJsonObject result = call("GET", QStringLiteral("/control/requests"), {}, &status);
    // A missing or non-array "requests" member also gives an empty array.
    return status == 200 ? result.value(QStringLiteral("requests")).toArray() : QJsonArray();
}

bool ServiceProcess::revokeTokens() {
    int status = 0;
    call("POST", QStringLiteral("/control/revoke-tokens"), {}, &status);
    return status == 200;
}

QString ServiceProcess::signInDemo() {
    // This is empty when sign-in failed, because an empty object has no token member.
    return signInDemoSession().value(QStringLiteral("token")).toString();
}

QJsonObject ServiceProcess::signInDemoSession() {
    int status = 0;
    // A captcha is requested first because the login needs its captchaId; the code sent is always
    // fixedCaptcha().
    const QJsonObject captcha = call("GET", QStringLiteral("/api/auth/captcha"), {}, &status);
    if (status != 200) return {};
    const QJsonObject result =
        call("POST", QStringLiteral("/api/auth/login/account"),
             {{QStringLiteral("account"), m_demoAccount},
              {QStringLiteral("password"), m_demoPassword},
              {QStringLiteral("captchaId"), captcha.value(QStringLiteral("captchaId"))},
              {QStringLiteral("captchaCode"), fixedCaptcha()}},
             &status);
    // A 200 answer without a string token is treated as a failure too.
    return status == 200 && result.value(QStringLiteral("token")).isString() ? result : QJsonObject();
}

namespace {
// A realtime control answer must be a 200 and carry "ok": true; a missing or non-boolean "ok"
// counts as false.
bool okAnswer(const QJsonObject& answer, int status) {
    return status == 200 && answer.value(QStringLiteral("ok")).toBool();
}
}  // namespace

bool ServiceProcess::realtimeDrop(const QString& sessionId) {
    int status = 0;
    const QJsonObject r = call("POST", QStringLiteral("/control/realtime/drop"),
                               {{QStringLiteral("sessionId"), sessionId}}, &status);
    return okAnswer(r, status);
}

bool ServiceProcess::realtimeIgnorePings(bool on) {
    int status = 0;
    const QJsonObject r = call("POST", QStringLiteral("/control/realtime/ignore-pings"),
                               {{QStringLiteral("on"), on}}, &status);
    return okAnswer(r, status);
}

bool ServiceProcess::realtimeDelayReady(int ms) {
    int status = 0;
    const QJsonObject r = call("POST", QStringLiteral("/control/realtime/delay-ready"),
                               {{QStringLiteral("ms"), ms}}, &status);
    return okAnswer(r, status);
}

bool ServiceProcess::realtimeRefuse(bool on) {
    int status = 0;
    const QJsonObject r = call("POST", QStringLiteral("/control/realtime/refuse"),
                               {{QStringLiteral("on"), on}}, &status);
    return okAnswer(r, status);
}

bool ServiceProcess::realtimeClose(int code, const QString& sessionId) {
    int status = 0;
    const QJsonObject r =
        call("POST", QStringLiteral("/control/realtime/close"),
             {{QStringLiteral("code"), code}, {QStringLiteral("sessionId"), sessionId}}, &status);
    return okAnswer(r, status);
}

bool ServiceProcess::realtimeSend(const QJsonObject& frame, const QString& sessionId) {
    int status = 0;
    const QJsonObject r =
        call("POST", QStringLiteral("/control/realtime/send"),
             {{QStringLiteral("frame"), frame}, {QStringLiteral("sessionId"), sessionId}}, &status);
    return okAnswer(r, status);
}

// This uses the same endpoint as realtimeSend but sends a "text" member in place of "frame".
bool ServiceProcess::realtimeSendRawText(const QString& text, const QString& sessionId) {
    int status = 0;
    const QJsonObject r =
        call("POST", QStringLiteral("/control/realtime/send"),
             {{QStringLiteral("text"), text}, {QStringLiteral("sessionId"), sessionId}}, &status);
    return okAnswer(r, status);
}

bool ServiceProcess::realtimeSetTurnActive(const QString& sessionId, bool on,
                                           const std::optional<QJsonValue>& todos) {
    QJsonObject body{{QStringLiteral("sessionId"), sessionId}, {QStringLiteral("on"), on}};
    if (todos && todos->isUndefined())
        body.insert(QStringLiteral("omitTodos"), true);
    else if (todos)
        body.insert(QStringLiteral("todos"), *todos);
    int status = 0;
    const QJsonObject r =
        call("POST", QStringLiteral("/control/realtime/set-turn-active"), body, &status);
    return okAnswer(r, status);
}

bool ServiceProcess::realtimeReset() {
    int status = 0;
    const QJsonObject r = call("POST", QStringLiteral("/control/realtime/reset"), {}, &status);
    return okAnswer(r, status);
}

QJsonObject ServiceProcess::realtimeState() {
    int status = 0;
    const QJsonObject r = call("GET", QStringLiteral("/control/realtime/state"), {}, &status);
    // Any non-200 answer gives an empty object, not the error body.
    return status == 200 ? r : QJsonObject();
}

}  // namespace lumova::test
