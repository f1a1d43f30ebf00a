// lumova-inspect: the preview engine without a window.

#include "CommandRegistry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <memory>

#if defined(LUMOVA_HAVE_PREVIEW_TEXT)
#include "preview/engine/Renderer.h"
// Each renderer is imported only when its build flag is defined. Renderer.h is included in every
// block, so any one flag on its own is enough.
LUMOVA_IMPORT_PREVIEW_RENDERER(text)
#endif
#if defined(LUMOVA_HAVE_PREVIEW_PDF)
#include "preview/engine/Renderer.h"
LUMOVA_IMPORT_PREVIEW_RENDERER(pdf)
#endif
#if defined(LUMOVA_HAVE_PREVIEW_IMAGE)
#include "preview/engine/Renderer.h"
LUMOVA_IMPORT_PREVIEW_RENDERER(image)
#endif
#if defined(LUMOVA_HAVE_PREVIEW_MEDIA)
#include "preview/engine/Renderer.h"
LUMOVA_IMPORT_PREVIEW_RENDERER(video)
#endif

namespace {

// Lists every registered command, with its usage padded to 40 columns before the summary.
void printHelp(QTextStream& out) {
    out << "Usage: lumova-inspect COMMAND [ARGS...]\n\nCommands:\n";
    for (const auto& c : lumova::inspect::CommandRegistry::instance().all())
        out << "  " << c.usage.leftJustified(40) << ' ' << c.summary << '\n';
    out.flush();
}

}  // namespace

int main(int argc, char** argv) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    // argv[1] names the command, and everything after it belongs to that command.
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto* command = lumova::inspect::CommandRegistry::instance().find(name);
    if (!command) {
        if (name.isEmpty() || name == u"help" || name == u"--help" || name == u"-h") {
            printHelp(out);
            // A bare call prints help and exits with 2, as a usage error. An explicit help request
            // exits with 0.
            return name.isEmpty() ? 2 : 0;
        }
        err << "lumova-inspect: unknown command \"" << name << "\"\n";
        printHelp(err);
        return 2;
    }
    std::unique_ptr<QCoreApplication> app;
    if (command->needsGui) {
        // Falls back to the offscreen platform only when no platform is set and there is no X11 or
        // Wayland display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("lumova-inspect"));
    // Drops the program name and the command name.
    QStringList args = QCoreApplication::arguments().mid(2);
    const int code = command->run(args, out, err);
    // Both streams are flushed before the exit code is returned.
    out.flush();
    err.flush();
    return code;
}
