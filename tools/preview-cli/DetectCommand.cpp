// detect FILE...           the descriptor, the chosen renderer and the renderer's facts as JSON
// detect --batch DIR       the same for every file under DIR, one JSON line each, with timings;
//                          --read also reads and decodes each text file

#include "CommandRegistry.h"

#include "preview/engine/FileSource.h"
#include "preview/engine/FormatRules.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

namespace lumova::inspect {
namespace {

using namespace preview;

QJsonObject detectOne(const PreviewFile& file, const RendererList& list) {
    QJsonObject o = descriptorJson(file);
    const auto renderer = chooseRenderer(file, list);
    o.insert("renderer", renderer->name());
    // The route the format rules give, and whether that renderer is built into this program:
    // "route": "pdf", "routeBuilt": false explains a fallback card without a PDF renderer.
    const QString route = routeByRules(file);
    o.insert("route", route);
    // The fallback route counts as built even though it is not in the registry, because
    // chooseRenderer returns makeFallbackRenderer when nothing takes the file.
    o.insert("routeBuilt", route == u"fallback" || RendererRegistry::global().contains(route));
    // This marks files that the rules could not route but that ended with the text renderer, as
    // chooseRenderer's sniffText branch does.
    if (route == u"fallback" && renderer->name() == u"text") o.insert("sniffed", true);
    const QJsonObject facts = renderer->describe(file);
    // Renderer facts are merged last, so a fact whose key matches a descriptor field replaces that
    // field.
    for (auto it = facts.begin(); it != facts.end(); ++it) o.insert(it.key(), it.value());
    return o;
}

int batch(const QString& dir, bool read, QTextStream& out, QTextStream& err) {
    if (!QFileInfo(dir).isDir()) {
        err << "lumova-inspect: not a folder: " << dir << '\n';
        return 1;
    }
    // The renderer list is built once and reused for every file in the folder.
    const RendererList list = renderers();
    QMap<QString, int> byRenderer;
    qint64 files = 0, bytes = 0, detectNs = 0, readNs = 0, readBytes = 0;
    QElapsedTimer total;
    total.start();
    // This listing includes hidden files and keeps the iteration order unsorted, unlike the
    // listing in runInfoCommand.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QElapsedTimer timer;
        timer.start();
        const PreviewFile file = PreviewFile::fromLocalFile(path);
        QJsonObject o = detectOne(file, list);
        // The detect time covers building the descriptor, choosing the renderer, routing and
        // describe. ns / 1000 truncates to whole microseconds before the conversion.
        const qint64 ns = timer.nsecsElapsed();
        o.insert("detectUs", double(ns / 1000));
        detectNs += ns;
        ++files;
        bytes += file.sizeOrZero();
        ++byRenderer[o.value("renderer").toString()];
        // With --read, only files given to the text renderer are read, and their read time is kept
        // apart from the detect time.
        if (read && o.value("renderer").toString() == u"text") {
            timer.restart();
            const TextResult text = readFileTextNow(file);
            const qint64 rns = timer.nsecsElapsed();
            readNs += rns;
            o.insert("readUs", double(rns / 1000));
            if (text.ok()) {
                // Only successful reads add bytes, but every read adds time, so failures lower
                // readMBps.
                readBytes += text.byteCount;
                o.insert("encoding", encodingName(text.encoding));
                o.insert("characters", double(text.text.size()));
            } else {
                o.insert("error", text.error);
            }
        }
        out << jsonLine(o) << '\n';
    }
    QJsonObject counts;
    for (auto c = byRenderer.cbegin(); c != byRenderer.cend(); ++c) counts.insert(c.key(), c.value());
    QJsonObject summary{{"files", double(files)},
                        {"bytes", double(bytes)},
                        {"totalMs", double(total.elapsed())},
                        {"detectUsPerFile", files ? double(detectNs / 1000) / double(files) : 0.0},
                        {"renderers", counts}};
    if (read) {
        // Integer division, so readMs is whole milliseconds, truncated.
        summary.insert("readMs", double(readNs / 1000000));
        // For example, 10 MiB read in 0.25 s gives 40 MiB/s. The guard covers runs in which
        // nothing was read.
        summary.insert("readMBps", readNs ? double(readBytes) / (1024.0 * 1024.0) / (double(readNs) / 1e9) : 0.0);
    }
    out << jsonLine(QJsonObject{{"summary", summary}}) << '\n';
    return 0;
}

int run(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.value(0) == u"--batch") {
        if (args.size() < 2) {
            err << "usage: lumova-inspect detect --batch DIR [--read]\n";
            return 2;
        }
        // --read is honoured anywhere after DIR; any other extra words are ignored.
        return batch(args.at(1), args.mid(2).contains(QStringLiteral("--read")), out, err);
    }
    if (args.isEmpty()) {
        err << "usage: lumova-inspect detect FILE...\n";
        return 2;
    }
    const RendererList list = renderers();
    QJsonArray results;
    for (const QString& argument : args) results.append(detectOne(fileFromArgument(argument), list));
    // One argument prints its object directly; several print an array in argument order.
    const QJsonDocument doc = args.size() == 1 ? QJsonDocument(results.first().toObject()) : QJsonDocument(results);
    out << doc.toJson(QJsonDocument::Indented);
    return 0;
}

}  // namespace
}  // namespace lumova::inspect

LUMOVA_INSPECT_COMMAND(detect, {
    .name = QStringLiteral("detect"),
    .usage = QStringLiteral("detect FILE... | --batch DIR [--read]"),
    .summary = QStringLiteral("descriptor, renderer and renderer facts as JSON"),
    .run = lumova::inspect::run,
})
