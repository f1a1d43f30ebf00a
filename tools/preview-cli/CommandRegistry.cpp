/*
 * Keeps the list of lumova-inspect commands and the helpers that the command files share. Each
 * command file's LUMOVA_INSPECT_COMMAND macro calls add on the one registry during static
 * initialisation, so every command is registered before find or all runs. chooseRenderer asks each
 * renderer in turn and waits for its answer. runInfoCommand parses the common FILE..., --batch DIR
 * and --time FILE... forms and then calls the command's own callbacks.
 */
#include "CommandRegistry.h"

#include "preview/engine/FormatRules.h"

#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>

namespace lumova::inspect {

using namespace preview;

CommandRegistry& CommandRegistry::instance() {
    // A function-local static is built on the first call, so commands registering from other files
    // during static initialisation never meet an unconstructed registry.
    static CommandRegistry registry;
    return registry;
}

bool CommandRegistry::add(Command command) {
    // A later registration under the same name replaces the earlier one instead of adding a
    // duplicate.
    m_commands.removeIf([&](const Command& c) { return c.name == command.name; });
    m_commands.append(std::move(command));
    std::sort(m_commands.begin(), m_commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    // Always true. The value only exists so the macro can initialise a namespace-scope bool, which
    // makes add run at start-up.
    return true;
}

const Command* CommandRegistry::find(const QString& name) const {
    for (const Command& c : m_commands)
        if (c.name == name) return &c;
    return nullptr;
}

QList<Command> CommandRegistry::all() const { return m_commands; }

RendererList renderers() { return RendererRegistry::global().createAll(); }

std::shared_ptr<PreviewRenderer> chooseRenderer(const PreviewFile& file, const RendererList& list) {
    for (const auto& renderer : list) {
        std::optional<bool> answer;
        QEventLoop loop;
        QObject context;
        // The callback may run inside match itself. In that case answer is already set and the
        // wait below is skipped, and the quit on a loop that is not running has no effect.
        renderer->match(file, &context, [&](bool yes) {
            answer = yes;
            loop.quit();
        });
        if (!answer) {
            // An asynchronous answer quits the loop early. Otherwise the wait ends after 5000 ms,
            // answer stays empty, and it counts as no.
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);   // a renderer that never answers
            loop.exec();
        }
        if (answer.value_or(false)) return renderer;
    }
    // When no renderer claims the file but its content sniffs as text, the renderer named "text"
    // is used if the list has one; otherwise the fallback is used.
    if (sniffText(file))
        for (const auto& renderer : list)
            if (renderer->name() == u"text") return renderer;
    return makeFallbackRenderer();
}

QJsonObject descriptorJson(const PreviewFile& file) {
    QJsonObject o{{"name", file.name()}, {"extension", file.extension()}, {"mimeType", file.mimeType()}};
    if (file.size()) o.insert("size", double(*file.size()));
    switch (file.sourceKind()) {
    case PreviewSource::Kind::Url:
        o.insert("source", "url");
        o.insert("url", file.url());
        break;
    case PreviewSource::Kind::LocalFile:
        o.insert("source", "local");
        o.insert("path", file.localPath());
        break;
    case PreviewSource::Kind::Blob: o.insert("source", "blob"); break;
    case PreviewSource::Kind::Bytes: o.insert("source", "bytes"); break;
    }
    return o;
}

PreviewFile fileFromArgument(const QString& argument) {
    return PreviewFile::fromSource(PreviewSource::fromUserText(argument));
}

QString jsonLine(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject batchSummary(qint64 files, qint64 recognised, qint64 elapsedNs) {
    const double ms = double(elapsedNs) / 1e6;
    return {{"files", double(files)},
            {"recognised", double(recognised)},
            {"totalMs", ms},
            {"perFileUs", files > 0 ? ms * 1000 / double(files) : 0.0}};
}

int runInfoCommand(const InfoCommand& command, const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString option = args.value(0);
    if (option == u"--time") {
        if (args.size() < 2) {
            err << "usage: lumova-inspect " << command.name << " --time FILE...\n";
            return 2;
        }
        return command.time(args.mid(1), out, err);
    }
    if (option == u"--batch") {
        if (args.size() != 2) {
            err << "usage: lumova-inspect " << command.name << " --batch DIR\n";
            return 2;
        }
        // A path that exists but is not a folder counts as a failure (exit 1), not as a usage
        // error (exit 2).
        if (!QFileInfo(args.at(1)).isDir()) {
            err << "lumova-inspect: not a folder: " << args.at(1) << '\n';
            return 1;
        }
        QStringList paths;
        QDirIterator it(args.at(1), QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) paths.append(it.next());
        paths.sort();
        return command.batch(paths, out);
    }
    if (args.isEmpty()) {
        err << "usage: lumova-inspect " << command.name << " FILE...\n";
        return 2;
    }
    QJsonArray results;
    for (const QString& argument : args) results.append(command.one(argument));
    // One argument prints its object directly; two or more print an array in argument order.
    const QJsonDocument doc = args.size() == 1 ? QJsonDocument(results.first().toObject()) : QJsonDocument(results);
    out << doc.toJson(QJsonDocument::Indented);
    return 0;
}

}  // namespace lumova::inspect
