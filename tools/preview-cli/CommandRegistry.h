#pragma once

// lumova-inspect: the preview engine on the command line. Each command lives in its own .cpp and
// registers itself at start-up:
//
//     LUMOVA_INSPECT_COMMAND(detect, {
//         .name = "detect", .usage = "detect FILE... | detect --batch DIR", .summary = "...",
//         .run = [](const QStringList& args, QTextStream& out, QTextStream& err) { ... return 0; }});
//
// Commands print JSON (or plain text where JSON makes no sense) to `out`, errors to `err`, and
// return the process exit code (0 success, 1 failure, 2 usage error).

#include "preview/engine/PreviewFile.h"
#include "preview/engine/Renderer.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

namespace lumova::inspect {

struct Command {
    QString name;
    QString usage;     // e.g. "detect FILE..."
    QString summary;   // one line for the help text
    std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)> run;
    bool needsGui = false;   // true: runs with a QGuiApplication (offscreen when headless)
};

class CommandRegistry {
public:
    static CommandRegistry& instance();
    bool add(Command command);
    const Command* find(const QString& name) const;
    QList<Command> all() const;   // by name

private:
    QList<Command> m_commands;
};

// Shared helpers for commands.
// The renderers linked into this build, by priority (the fallback is not included).
preview::RendererList renderers();
// The renderer that takes the file (asking in order and waiting for late answers); the fallback
// when none does.
std::shared_ptr<preview::PreviewRenderer> chooseRenderer(const preview::PreviewFile& file,
                                                         const preview::RendererList& list);
// The descriptor as JSON: name, extension, mimeType, size, source, url/path.
QJsonObject descriptorJson(const preview::PreviewFile& file);
// A command-line argument (path or URL) as a descriptor.
preview::PreviewFile fileFromArgument(const QString& argument);
// Compact JSON text of an object (one line).
QString jsonLine(const QJsonObject& object);

// The shape shared by the "…-info" commands: `FILE...` prints one JSON object per argument (an
// indented array for several), `--batch DIR` hands the regular files under DIR (recursively, no
// symbolic links, sorted) to `batch`, `--time FILE...` hands the files to `time`.
struct InfoCommand {
    QString name;   // "media-info"
    std::function<QJsonObject(const QString& argument)> one;
    std::function<int(const QStringList& files, QTextStream& out)> batch;
    std::function<int(const QStringList& files, QTextStream& out, QTextStream& err)> time;
};
// The last line of a --batch run: {files, recognised, totalMs, perFileUs}.
QJsonObject batchSummary(qint64 files, qint64 recognised, qint64 elapsedNs);
int runInfoCommand(const InfoCommand& command, const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace lumova::inspect

#define LUMOVA_INSPECT_COMMAND(id, ...)                                                           \
    namespace {                                                                                  \
    const bool lumovaInspectCommand_##id = ::lumova::inspect::CommandRegistry::instance().add(__VA_ARGS__); \
    }
