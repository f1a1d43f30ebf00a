/*
 * Program entry point: answers --help and --version without needing a display, and otherwise
 * creates the host application and rejects bad options with exit code 2. It then sets the default
 * font and either runs a standalone preview or claims a single-instance guard per data folder.
 * After that it builds the CompositionRoot, wires second-launch activation to the window and
 * enters the event loop. Options are parsed before the root exists, and the root's window is built
 * only in start().
 */
#include "CompositionRoot.h"
#include "QmlPlugins.h"
#include "core/BuildConfig.h"
#include "host/HostApplication.h"
#include "host/SingleInstance.h"
#include "host/WindowLifecycle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QQuickStyle>
#include <QQuickWindow>
#include <cstdio>

#ifdef LUMOVA_HAS_PREVIEW
#include "preview/window/StandalonePreview.h"
#endif

namespace {

lumova::StartupOptions parseOptions(const QStringList& arguments) {
    return lumova::StartupOptions::parse(arguments, QProcessEnvironment::systemEnvironment(),
                                         {QUrl(QStringLiteral(LUMOVA_DEFAULT_SERVICE_URL)),
                                          QUrl(QStringLiteral(LUMOVA_DEFAULT_REALTIME_URL))});
}

// --help and --version answer before any window system is needed (they work without a display).
bool asksForTextOnly(int argc, char** argv) {
    // Starts at 1 to skip the program path. Only exact matches count, so an argument such as
    // --help=x does not take the text-only path.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "--help-all" || arg == "--version" || arg == "-v")
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Lumova"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMOVA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(LUMOVA_DESKTOP_ID));
    if (asksForTextOnly(argc, argv)) {
        QStringList arguments;
        // No application object exists yet, so argv is decoded by hand, program path included, to
        // give the same shape as app.arguments().
        for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        const auto options = parseOptions(arguments);
        for (const QString& e : options.errors) std::fprintf(stderr, "lumova: %s\n", qPrintable(e));
        std::fputs(qPrintable(options.exitText), stdout);
        // Option errors give exit code 2 even though the help or version text is still printed.
        return options.errors.isEmpty() ? 0 : 2;
    }
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    lumova::HostApplication::preferDesktopPortal();
    lumova::HostApplication app(argc, argv);

    const auto options = parseOptions(app.arguments());
    if (!options.errors.isEmpty()) {
        for (const QString& e : options.errors) std::fprintf(stderr, "lumova: %s\n", qPrintable(e));
        return 2;
    }

    // Chinese text everywhere: use the CJK face explicitly rather than whatever fontconfig picks.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setStyleHint(QFont::SansSerif);
    QGuiApplication::setFont(font);

    if (!options.previewFiles.isEmpty()) {
#ifdef LUMOVA_HAS_PREVIEW
        return lumova::preview::runStandalonePreview(options.previewFiles, options.screenshotPath);
#else
        std::fprintf(stderr, "lumova: this build has no preview engine\n");
        return 2;
#endif
    }

    // A screenshot run is a throw-away instance: it neither claims nor asks the running one.
    // Another data folder is another installation as far as the guard is concerned.
    const QString instanceName = options.dataDir.isEmpty()
        ? lumova::SingleInstance::defaultServerName()
        : QStringLiteral("lumova-") + QString::fromLatin1(QCryptographicHash::hash(
              QDir(options.dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // With a data folder set, the name is "lumova-" plus the first 16 hex digits of the SHA-256 of
    // the folder's absolute path. A relative spelling therefore resolves to the same name as its
    // absolute form.
    lumova::SingleInstance instance(instanceName);
    // A failed claim ends this launch with exit code 0 instead of starting a second copy.
    if (options.screenshotPath.isEmpty() && !instance.claim()) return 0;

    lumova::CompositionRoot root(&app, options);
    // The lambda holds instance by reference. That reference stays valid only because instance is
    // declared before root and is therefore destroyed after it.
    root.setBeforeRestart([&instance] { instance.release(); });
    QObject::connect(&instance, &lumova::SingleInstance::activationRequested, root.lifecycle(),
                     &lumova::WindowLifecycle::restoreFromSecondLaunch);
    root.start();
    return app.exec();
}
