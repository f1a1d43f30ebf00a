/*
 * Turns the command line and environment into StartupOptions without needing an application
 * object. A parse error, help or version stops early, with errors or exitText set. Otherwise each
 * endpoint comes from its option, then its environment variable, then the built-in value. Every
 * check appends to errors instead of stopping at the first problem, and the caller decides what
 * errors and exitText mean.
 */
#include "StartupOptions.h"

#include "BuildInfo.h"
#include "core/BuildConfig.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace lumova {

QString StartupOptions::versionText() {
    return QStringLiteral("Lumova %1 (build %2)").arg(QStringLiteral(LUMOVA_VERSION), QStringLiteral(LUMOVA_BUILD_ID));
}

StartupOptions StartupOptions::parse(const QStringList& arguments, const QProcessEnvironment& env,
                                     const ServiceEndpoints& builtIn) {
    StartupOptions o;
    // The endpoints start as the built-ins, so an early return for help, version or a parse error
    // still carries usable URLs.
    o.endpoints = builtIn;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lumova desktop client"));
    const QCommandLineOption serviceOpt(QStringLiteral("service-url"),
                                        QStringLiteral("REST base URL of the service."),
                                        QStringLiteral("url"));
    const QCommandLineOption realtimeOpt(QStringLiteral("realtime-url"),
                                         QStringLiteral("Realtime (websocket) endpoint."),
                                         QStringLiteral("url"));
    const QCommandLineOption screenshotOpt(QStringLiteral("screenshot"),
                                           QStringLiteral("Save the settled first page as PNG and exit."),
                                           QStringLiteral("path"));
    const QCommandLineOption routeOpt(QStringLiteral("route"),
                                      QStringLiteral("Initial location, e.g. /register."),
                                      QStringLiteral("path"));
    const QCommandLineOption previewOpt(QStringLiteral("preview"),
                                        QStringLiteral("Preview the given files without signing in."));
    const QCommandLineOption dataDirOpt(QStringLiteral("data-dir"),
                                        QStringLiteral("Keep application data in this folder."),
                                        QStringLiteral("dir"));
    const QCommandLineOption autostartOpt(QStringLiteral("autostart"),
                                          QStringLiteral("Started at login (behaves as a manual launch)."));
    const QCommandLineOption sizeOpt(QStringLiteral("window-size"),
                                     QStringLiteral("Initial window size, e.g. 700x600."),
                                     QStringLiteral("WxH"));
    // --preview and --autostart are flags; every other option here requires a value.
    parser.addOptions({serviceOpt, realtimeOpt, screenshotOpt, routeOpt, previewOpt, dataDirOpt,
                       autostartOpt, sizeOpt});
    const QCommandLineOption helpOpt = parser.addHelpOption();
    const QCommandLineOption versionOpt = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files for --preview."));
    // An unknown option or a missing value fails here, and only the error text is filled in.
    if (!parser.parse(arguments)) {
        o.errors << parser.errorText();
        return o;
    }
    if (parser.isSet(helpOpt)) {
        // Without an application object the parser cannot name the program itself.
        o.exitText = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                               QFileInfo(arguments.value(0)).fileName());
        return o;
    }
    // Help is checked first, so with both given only the help text is returned.
    if (parser.isSet(versionOpt)) {
        o.exitText = versionText() + u'\n';
        return o;
    }

    // Precedence is the command line, then the environment, then the built-in. An empty
    // environment variable counts as unset, so it never blanks an endpoint.
    auto pick = [&](const QCommandLineOption& opt, const char* envName, const QUrl& fallback) {
        if (parser.isSet(opt)) return QUrl(parser.value(opt));
        const QString fromEnv = env.value(QString::fromLatin1(envName));
        return fromEnv.isEmpty() ? fallback : QUrl(fromEnv);
    };
    o.endpoints.serviceUrl = pick(serviceOpt, "LUMOVA_SERVICE_URL", builtIn.serviceUrl);
    o.endpoints.realtimeUrl = pick(realtimeOpt, "LUMOVA_REALTIME_URL", builtIn.realtimeUrl);
    // The REST base is an origin: a path or query given with it is dropped.
    o.endpoints.serviceUrl = o.endpoints.serviceUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                             QUrl::RemoveFragment);
    // Both URLs are checked, REST against https and realtime against wss, so two bad endpoints are
    // reported together.
    if (auto err = validateEndpoint(o.endpoints.serviceUrl, QStringLiteral("https")))
        o.errors << QStringLiteral("service URL: %1").arg(*err);
    if (auto err = validateEndpoint(o.endpoints.realtimeUrl, QStringLiteral("wss")))
        o.errors << QStringLiteral("realtime URL: %1").arg(*err);

    // An option that is not given reads as an empty string, so screenshotPath and dataDir are
    // empty then. initialRoute is only assigned when given, so its default stays otherwise.
    o.screenshotPath = parser.value(screenshotOpt);
    if (parser.isSet(routeOpt)) o.initialRoute = parser.value(routeOpt);
    o.dataDir = parser.value(dataDirOpt);
    if (parser.isSet(sizeOpt)) {
        const QStringList parts = parser.value(sizeOpt).split(u'x');
        // toInt gives 0 for a non-number, which fails the lower bounds. 700x600 passes, 700x400
        // fails on height, 700 alone fails on the part count, and anything over 8192 is rejected
        // as well.
        const int w = parts.value(0).toInt(), h = parts.value(1).toInt();
        if (parts.size() == 2 && w >= 360 && h >= 500 && w <= 8192 && h <= 8192)
            o.windowSize = QSize(w, h);
        else
            o.errors << QStringLiteral("--window-size needs WxH of at least 360x500");
    }
    if (parser.isSet(previewOpt)) {
        // Positional files are taken only with --preview; without it they are ignored.
        o.previewFiles = parser.positionalArguments();
        if (o.previewFiles.isEmpty()) o.errors << QStringLiteral("--preview needs at least one file");
    }
    return o;
}

}  // namespace lumova
