#pragma once

#include "core/ServiceEndpoints.h"

#include <QProcessEnvironment>
#include <QSize>
#include <QStringList>

namespace lumova {

// What the command line and the environment ask of this launch.
struct StartupOptions {
    ServiceEndpoints endpoints;
    QString screenshotPath;     // --screenshot PATH: grab the settled first page, then exit
    QString initialRoute = QStringLiteral("/");  // --route PATH
    QStringList previewFiles;   // --preview FILE...: the preview engine alone, no sign-in
    QString dataDir;            // --data-dir DIR: application data elsewhere (tests, demos)
    QSize windowSize;           // --window-size WxH: initial size instead of 1000x680
    QStringList errors;         // non-empty: print and exit with status 2
    QString exitText;           // --help, --version: print this on standard output and exit 0

    // Command line wins over LUMOVA_SERVICE_URL / LUMOVA_REALTIME_URL, which win over the
    // built-in endpoints. Plain http/ws only for loopback hosts.
    static StartupOptions parse(const QStringList& arguments, const QProcessEnvironment& env,
                                const ServiceEndpoints& builtIn);
    // "Lumova 1.0.0 (build …)".
    static QString versionText();
};

}  // namespace lumova
