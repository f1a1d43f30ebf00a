#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace lumova::test {

// Runs lumova-service for an integration test: a free port, the fixed captcha "2468", and
// synchronous helpers for its control API. The binary is LUMOVA_SERVICE_BIN (the environment
// variable of that name overrides the built-in path). Arguments given to the constructor come
// after the defaults and win over them (e.g. {"--fixed-captcha", ""} for random captchas).
class ServiceProcess {
public:
    explicit ServiceProcess(QStringList extraArgs = {});  // the realtime port is free too
    ~ServiceProcess();  // ends the process (SIGTERM, then SIGKILL)

    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts the service and waits for its "LUMOVA_READY=1" line.
    bool start(int timeoutMs = 15000);
    // Ends the service and waits for it (the destructor does the same).
    void stop();

    QUrl baseUrl() const { return m_baseUrl; }
    // The realtime endpoint ("ws://127.0.0.1:P/ws").
    QUrl realtimeUrl() const { return m_realtimeUrl; }
    QString demoAccount() const { return m_demoAccount; }
    QString demoPassword() const { return m_demoPassword; }
    static QString fixedCaptcha() { return QStringLiteral("2468"); }

    // Control API, synchronous (nested event loop, 10 s timeout); false / empty on failure.
    bool overrideRoute(const QJsonObject& rule);
    bool reset();
    QJsonArray requests();
    bool revokeTokens();

    // Signs in the demo account with the fixed captcha; the token, or empty.
    QString signInDemo();
    // The same, with the whole answer ({token, user, workspaces}); empty on failure.
    QJsonObject signInDemoSession();

    // Realtime control: false / empty on failure. An empty sessionId means every connection.
    bool realtimeDrop(const QString& sessionId = {});
    bool realtimeIgnorePings(bool on);
    bool realtimeDelayReady(int ms);
    bool realtimeRefuse(bool on);
    bool realtimeClose(int code, const QString& sessionId = {});
    // Pushes a frame, or (sendRawText) any text, to the session's connections.
    bool realtimeSend(const QJsonObject& frame, const QString& sessionId = {});
    bool realtimeSendRawText(const QString& text, const QString& sessionId = {});
    // The turn state the next "ready" of the session reports, and its todos member: nullopt
    // leaves it to the service, an undefined QJsonValue leaves the member out, any other value
    // (null, a list) is sent as is.
    bool realtimeSetTurnActive(const QString& sessionId, bool on,
                               const std::optional<QJsonValue>& todos = std::nullopt);
    bool realtimeReset();
    // {ignorePings, delayReadyMs, refuse, connections: [{id, sessionId, open, readySent,
    // closeCode, frames: [{frame | text, beforeReady}], …}]}
    QJsonObject realtimeState();

    // One synchronous JSON call to the service (nested event loop, 10 s timeout). `status` gets
    // the HTTP status or 0 when no answer came.
    QJsonObject call(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                     int* status = nullptr, const QString& token = {});

private:
    QStringList m_args;
    QProcess m_process;
    QNetworkAccessManager m_network;
    QUrl m_baseUrl;
    QUrl m_realtimeUrl;
    QString m_demoAccount;
    QString m_demoPassword;
};

}  // namespace lumova::test
