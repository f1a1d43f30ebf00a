// lumova-service: the local stand-in for the hosted service, for development and tests.
#include "AgentScript.h"
#include "HttpService.h"
#include "RealtimeServer.h"
#include "ServiceState.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace lumova::service;

namespace {

// Index 0 is the end the signal handler writes to, and index 1 is the end the Qt event loop reads
// from.
int g_signalFds[2] = {-1, -1};

// Runs in signal context, so it makes only a single write() call on the socket and never touches
// Qt.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFds[0], &byte, 1);
}

// SIGINT and SIGTERM end the event loop; the handler only writes to a socket the loop watches.
void quitOnSignals(QCoreApplication& app) {
    // If the socket pair cannot be created, no handlers are installed and SIGINT and SIGTERM keep
    // their default action of ending the process.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(g_signalFds[1], &byte, 1);
        // Disabling the notifier makes further signals queue bytes that nobody reads, so quit() is
        // requested only once.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets a blocking system call that the signal interrupts carry on instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, a write to a socket the peer has closed returns an error instead of
    // ending the whole process.
    std::signal(SIGPIPE, SIG_IGN);
}

void printLine(const QString& line) {
    // Each line is flushed at once, so a parent process that reads stdout through a pipe sees
    // every line as soon as it is printed.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "lumova-service: %s\n", qPrintable(message));
    std::exit(2);
}

QString urlHost(const QString& host) {
    if (host == QLatin1String("0.0.0.0") || host.isEmpty()) return QStringLiteral("127.0.0.1");
    if (host == QLatin1String("::")) return QStringLiteral("[::1]");
    if (host.contains(QLatin1Char(':'))) return QLatin1Char('[') + host + QLatin1Char(']');
    return host;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lumova-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMOVA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in for the Lumova service: REST API with demo data."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("Port to listen on (0: any free port)."),
                                     QStringLiteral("N"), QStringLiteral("8787"));
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Address to bind."),
                                     QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption dataOpt(
        QStringLiteral("data-dir"),
        QStringLiteral("Keep state and uploads in DIR (default: memory and a temporary folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption captchaOpt(
        QStringLiteral("fixed-captcha"),
        QStringLiteral("Every captcha answers CODE (empty: random codes)."),
        QStringLiteral("CODE"));
    const QCommandLineOption demoPwOpt(QStringLiteral("demo-password"),
                                       QStringLiteral("Password of the demo account."),
                                       QStringLiteral("PW"), QStringLiteral("lumova-demo"));
    const QCommandLineOption maxUploadOpt(
        QStringLiteral("max-upload-bytes"),
        QStringLiteral("Largest accepted upload (default 200 MiB)."), QStringLiteral("BYTES"),
        QString::number(200LL * 1024 * 1024));
    parser.addOptions({portOpt, hostOpt, dataOpt, captchaOpt, demoPwOpt, maxUploadOpt});
    const QCommandLineOption realtimePortOpt(
        QStringLiteral("realtime-port"),
        QStringLiteral("Port of the realtime endpoint (default: --port + 1, or a free port when "
                       "--port is 0; 0: any free port)."),
        QStringLiteral("N"));
    const QCommandLineOption clientTokenOpt(
        QStringLiteral("client-token"),
        QStringLiteral("The fixed client token realtime connections must present."),
        QStringLiteral("TOKEN"), QStringLiteral(LUMOVA_REALTIME_CLIENT_TOKEN));
    const QCommandLineOption agentSpeedOpt(
        QStringLiteral("agent-speed"),
        QStringLiteral("Pace of the scripted agent: 1 = human pace, 0 = instant."),
        QStringLiteral("FACTOR"), QStringLiteral("1"));
    const QCommandLineOption localDemoDirOpt(
        QStringLiteral("local-demo-dir"),
        QStringLiteral("Folder the agent's local-files turn asks to list (\"~\" and \"~/...\" are "
                       "expanded by the client)."),
        QStringLiteral("PATH"), QStringLiteral("~"));
    parser.addOptions({realtimePortOpt, clientTokenOpt, agentSpeedOpt, localDemoDirOpt});
    const QCommandLineOption updateVersionOpt(
        QStringLiteral("update-version"),
        QStringLiteral("Announce release V on the update endpoint, with a signed test package."),
        QStringLiteral("V"));
    const QCommandLineOption updatePackageOpt(
        QStringLiteral("update-package"),
        QStringLiteral("Serve FILE (a bundle .tar.gz) as the announced release's package."),
        QStringLiteral("FILE"));
    parser.addOptions({updateVersionOpt, updatePackageOpt});
    parser.process(app);

    bool ok = false;
    // Port 0 is accepted, and the real port then comes from bind() below.
    const int port = parser.value(portOpt).toInt(&ok);
    if (!ok || port < 0 || port > 65535) fail(QStringLiteral("invalid --port"));
    const qint64 maxUpload = parser.value(maxUploadOpt).toLongLong(&ok);
    if (!ok || maxUpload <= 0) fail(QStringLiteral("invalid --max-upload-bytes"));
    const QString host = parser.value(hostOpt);

    ServiceOptions options;
    // The value is trimmed, so a code made only of spaces becomes empty, and empty means random
    // codes.
    options.fixedCaptcha = parser.value(captchaOpt).trimmed();
    options.demoPassword = parser.value(demoPwOpt);
    if (options.demoPassword.isEmpty()) fail(QStringLiteral("--demo-password must not be empty"));
    options.maxUploadBytes = maxUpload;
    options.updateVersion = parser.value(updateVersionOpt).trimmed();
    options.updatePackage = parser.value(updatePackageOpt);
    if (!options.updatePackage.isEmpty() && !QFileInfo(options.updatePackage).isFile())
        fail(QStringLiteral("--update-package: no such file"));
    // The temporary folder lives until main returns, and its destructor removes it. Without
    // --data-dir, ServiceState keeps its records in memory only, and only uploads go into this
    // folder.
    std::optional<QTemporaryDir> scratch;
    if (parser.isSet(dataOpt)) {
        options.dataDir = QDir(parser.value(dataOpt)).absolutePath();
        options.uploadsDir = QDir(options.dataDir).filePath(QStringLiteral("uploads"));
    } else {
        // QTemporaryDir replaces the trailing XXXXXX with random characters, so several instances
        // can run side by side.
        scratch.emplace(QDir::temp().filePath(QStringLiteral("lumova-service-XXXXXX")));
        if (!scratch->isValid()) fail(QStringLiteral("cannot create a temporary folder"));
        options.uploadsDir = scratch->filePath(QStringLiteral("uploads"));
    }
    // The uploads folder is created up front for both layouts, before any upload route can write
    // into it.
    if (!QDir().mkpath(options.uploadsDir))
        fail(QStringLiteral("cannot create %1").arg(options.uploadsDir));

    ServiceState state(options);
    QString error;
    // load() fails only when the data folder cannot be created or state.json cannot be opened. A
    // file that does not parse is moved aside and the demo seed is used instead.
    if (!state.load(&error)) fail(error);

    auto http = std::make_unique<HttpService>(state);
    // bind() returns a value that must be positive. The URL is built from that value, not from
    // port, so with --port 0 the printed URL carries the port actually taken.
    const int bound = http->bind(host, port);
    if (bound <= 0) fail(QStringLiteral("cannot listen on %1:%2").arg(host).arg(port));
    const QString baseUrl = QStringLiteral("http://%1:%2").arg(urlHost(host)).arg(bound);
    // The base URL is stored before http->start(), so no request can run before it is set.
    state.setBaseUrl(baseUrl);

    // The realtime endpoint runs on this (the Qt) thread; its control routes reach it from the
    // HTTP workers.
    int realtimePort = port == 0 ? 0 : port + 1;
    // Without the option, --port 8787 gives 8788 and --port 0 gives 0, which means any free port.
    if (parser.isSet(realtimePortOpt)) {
        realtimePort = parser.value(realtimePortOpt).toInt(&ok);
        if (!ok || realtimePort < 0 || realtimePort > 65535)
            fail(QStringLiteral("invalid --realtime-port"));
    }
    QHostAddress realtimeHost(host);
    // A host name such as "localhost" does not parse as an address, so the realtime listener falls
    // back to the IPv4 loopback address.
    if (realtimeHost.isNull()) realtimeHost = QHostAddress(QHostAddress::LocalHost);
    RealtimeServer realtime(state, parser.value(clientTokenOpt));
    // Sessions are conversations: a known id resumes it, any other starts a new one.
    realtime.resolveSession = [&state](const QString& userId, const QString& workspaceId,
                                       const QString& requestedSessionId) {
        const SessionResolution r =
            state.conversations().resolveSession(userId, workspaceId, requestedSessionId);
        return SessionInfo{r.sessionId, r.isNew, r.turnActive,
                           r.isNew ? QJsonValue(QJsonValue::Undefined) : r.todos};
    };
    // The scripted agent answers the frames of every session.
    AgentScript agent(realtime, state.conversations());
    agent.setBaseUrl(baseUrl);
    // A speed of 0 is allowed and means instant replies; only negative values and text that is not
    // a number are rejected.
    const double agentSpeed = parser.value(agentSpeedOpt).toDouble(&ok);
    if (!ok || agentSpeed < 0) fail(QStringLiteral("invalid --agent-speed"));
    agent.setSpeed(agentSpeed);
    agent.setLocalDemoDir(parser.value(localDemoDirOpt));
    realtime.onFrame = [&agent](RealtimeServer::Connection& conn, const QJsonObject& frame) {
        agent.handleFrame(conn, frame);
    };
    // As with the HTTP port, the returned value is the port actually taken, and 0 or below means
    // failure.
    const int realtimeBound = realtime.listen(realtimeHost, realtimePort);
    if (realtimeBound <= 0)
        fail(QStringLiteral("cannot listen on %1:%2 (realtime)").arg(host).arg(realtimePort));
    const QString realtimeUrl = QStringLiteral("ws://%1:%2/ws").arg(urlHost(host)).arg(realtimeBound);
    // Both control route groups are added to the router before http->start(), so they exist from
    // the first request the server accepts.
    addRealtimeControlRoutes(http->router(), realtime);
    addAgentControlRoutes(http->router(), realtime, agent);
    // Signal handling is installed only after both listeners are bound, so a failure above still
    // exits through fail() with status 2.
    quitOnSignals(app);
    http->start();

    const QString account = QString::fromLatin1(ServiceState::kDemoAccount);
    // A state loaded from disk may have no u_demo record. value_or then supplies a blank User, and
    // the printed phone is empty.
    const QString demoPhone = state.user(QStringLiteral("u_demo")).value_or(User{}).phone;
    printLine(QStringLiteral("lumova-service listening on %1").arg(baseUrl));
    printLine(QStringLiteral("demo account: %1 / %2   (phone %3)")
                  .arg(account, options.demoPassword, demoPhone));
    if (!options.dataDir.isEmpty())
        printLine(QStringLiteral("data folder: %1").arg(options.dataDir));
    printLine(QStringLiteral("realtime endpoint on %1").arg(realtimeUrl));
    // The KEY=VALUE lines are meant for scripts, and LUMOVA_READY comes last, once both endpoints
    // are listening and the HTTP server has started.
    printLine(QStringLiteral("LUMOVA_SERVICE_URL=%1").arg(baseUrl));
    printLine(QStringLiteral("LUMOVA_REALTIME_URL=%1").arg(realtimeUrl));
    printLine(QStringLiteral("LUMOVA_DEMO_ACCOUNT=%1").arg(account));
    printLine(QStringLiteral("LUMOVA_DEMO_PASSWORD=%1").arg(options.demoPassword));
    printLine(QStringLiteral("LUMOVA_READY=1"));

    // exec() returns after a signal leads to QCoreApplication::quit() in the notifier slot.
    const int rc = QCoreApplication::exec();
    // stop() first wakes every worker sleeping in ServiceState::pause(), so delayed handlers
    // return before the HTTP server is stopped.
    state.stop();
    // std::_Exit skips destructors and stdio flushing. The temporary folder is therefore removed
    // by hand and every stream is flushed first, so the process can end even while workers are
    // still blocked.
    if (!http->stop()) {
        // Workers still wait on idle kept-alive connections; the state is already on disk.
        scratch.reset();
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
