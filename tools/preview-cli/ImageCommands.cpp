// image-info FILE...                 the header facts (ImageHeaderInfo) of each picture as JSON
// image-info --batch DIR             the same for every file under DIR, one JSON line each, then a
//                                    summary line with the time per file
// image-info --time FILE...          the inspectors' own time per file (median of 21 runs over the
//                                    bytes in memory), one JSON line each
// image-render FILE --out PNG [--max-side N]
//                                    decodes the picture as the viewer does (the same decoders and
//                                    budgets; N bounds the output like a viewport) and writes the
//                                    first frame as PNG; prints what was decoded as one JSON line

#include "CommandRegistry.h"

#include "preview/engine/FileSource.h"
#include "preview/image/ImageHeaderInfo.h"
#include "preview/image/ImageRenderer.h"

#include <algorithm>
#include <QElapsedTimer>
#include <QFile>

namespace lumova::inspect {
namespace {

using namespace preview;

// The header facts of a local file, read through a memory map (only the pages the inspectors
// touch are read).
QJsonObject inspectPath(const QString& path) {
    QJsonObject o{{"file", path}};
    QFile file(path);
    const PreviewFile descriptor = PreviewFile::fromLocalFile(path);
    if (!file.open(QIODevice::ReadOnly)) {
        o.insert("error", file.errorString());
        // A file that cannot be opened still gets the header fields, computed from no bytes with
        // the descriptor's fallback label, next to the error.
        const QJsonObject info = inspectImageHeader({}, fallbackFormatLabel(descriptor)).toJson();
        for (auto it = info.begin(); it != info.end(); ++it) o.insert(it.key(), it.value());
        return o;
    }
    const qint64 size = file.size();
    // Mapping avoids copying the file. An empty file or a failed map falls back to reading at most
    // kMaxImageFileBytes into memory.
    uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    QByteArray fallback;
    QByteArrayView bytes;
    if (mapped) {
        bytes = QByteArrayView(reinterpret_cast<const char*>(mapped), size);
    } else {
        fallback = file.read(kMaxImageFileBytes);
        bytes = fallback;
    }
    // Here bytes may point into the mapping, so inspection must finish before the unmap below.
    const QJsonObject info = inspectImageHeader(bytes, fallbackFormatLabel(descriptor)).toJson();
    for (auto it = info.begin(); it != info.end(); ++it) o.insert(it.key(), it.value());
    if (mapped) file.unmap(mapped);
    return o;
}

QJsonObject inspectArgument(const QString& argument) {
    const PreviewFile file = fileFromArgument(argument);
    // Local paths take the memory-map route. Every other source is read into memory, up to
    // kMaxImageFileBytes.
    if (file.sourceKind() == PreviewSource::Kind::LocalFile) return inspectPath(file.localPath());
    QJsonObject o{{"file", argument}};
    const BytesResult bytes = readFileBytesNow(file, ReadLimits{kMaxImageFileBytes}, true);
    // A read failure still yields header fields from whatever bytes came back, alongside the
    // error.
    if (!bytes.ok()) o.insert("error", bytes.error);
    const QJsonObject info = inspectImageHeader(bytes.bytes, fallbackFormatLabel(file)).toJson();
    for (auto it = info.begin(); it != info.end(); ++it) o.insert(it.key(), it.value());
    return o;
}

int batch(const QStringList& paths, QTextStream& out) {
    QElapsedTimer total;
    total.start();
    qint64 recognised = 0;
    for (const QString& path : paths) {
        const QJsonObject o = inspectPath(path);
        // A file counts as recognised unless its note is exactly this text; any other note, or no
        // note at all, counts.
        if (!o.contains("note") || o.value("note").toString() != QStringLiteral("暂未识别图片头结构")) ++recognised;
        out << jsonLine(o) << '\n';
    }
    // The summary uses the list size, so files that failed to open still count in files and in
    // perFileUs.
    out << jsonLine(batchSummary(paths.size(), recognised, total.nsecsElapsed())) << '\n';
    return 0;
}

int timeInspection(const QStringList& files, QTextStream& out, QTextStream& err) {
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            err << "lumova-inspect: " << path << ": " << file.errorString() << '\n';
            // The first unreadable file stops the run with exit 1; lines already printed for
            // earlier files stay.
            return 1;
        }
        // The whole file is read once, so the 21 runs time inspection alone, without disk access.
        const QByteArray bytes = file.readAll();
        QList<qint64> runs;
        ImageHeaderInfo info;
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer timer;
            timer.start();
            info = inspectImageHeader(bytes, QStringLiteral("?"));
            runs.append(timer.nsecsElapsed());
        }
        std::sort(runs.begin(), runs.end());
        // 21 / 2 is index 10, the median of the 21 sorted runs, which ignores slow or fast
        // outliers at either end.
        out << jsonLine({{"file", path}, {"bytes", double(bytes.size())}, {"format", info.format},
                         {"us", double(runs.at(runs.size() / 2)) / 1000}})
            << '\n';
    }
    return 0;
}

int runInfo(const QStringList& args, QTextStream& out, QTextStream& err) {
    // InfoCommand is filled in field order: name, one, batch, time.
    return runInfoCommand({QStringLiteral("image-info"), inspectArgument, batch, timeInspection}, args, out, err);
}

int runRender(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString input, output;
    int maxSide = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--out" && i + 1 < args.size()) output = args[++i];
        else if (args[i] == u"--max-side" && i + 1 < args.size()) maxSide = std::clamp(args[++i].toInt(), 0, 65535);
        else if (input.isEmpty() && !args[i].startsWith(u"--")) input = args[i];
        else input.clear(), i = args.size();
    }
    if (input.isEmpty() || output.isEmpty()) {
        err << "usage: lumova-inspect image-render FILE --out PNG [--max-side N]\n";
        return 2;
    }
    const PreviewFile file = fileFromArgument(input);
    QElapsedTimer timer;
    timer.start();
    const BytesResult bytes = readFileBytesNow(file, ReadLimits{kMaxImageFileBytes}, true);
    if (!bytes.ok()) {
        err << "lumova-inspect: " << input << ": " << bytes.error << '\n';
        return 1;
    }
    const qint64 readNs = timer.nsecsElapsed();
    // With --max-side, the box is square; for example, 512 gives 512x512 with Fit::Contain.
    const DecodeLimits limits = decodeLimitsFor(maxSide > 0 ? QSize(maxSide, maxSide) : QSize(), 1, Fit::Contain);
    const PreparedImage prepared = prepareImage(bytes.bytes, file, limits);
    // decodeMs covers prepareImage only, measured on the same timer after the read time is taken
    // off.
    const qint64 decodeNs = timer.nsecsElapsed() - readNs;
    const DecodedImage& decoded = prepared.decoded;
    QJsonObject o{{"file", input},
                  {"format", prepared.header.format},
                  {"decoder", decoded.decoder},
                  {"readMs", double(readNs) / 1e6},
                  {"decodeMs", double(decodeNs) / 1e6}};
    // A decode failure still prints the JSON line, carrying the error, and exits 1.
    if (!decoded.ok()) {
        o.insert("error", decoded.error);
        out << jsonLine(o) << '\n';
        return 1;
    }
    if (!decoded.warning.isEmpty()) o.insert("warning", decoded.warning);
    o.insert("naturalWidth", decoded.naturalSize.width());
    o.insert("naturalHeight", decoded.naturalSize.height());
    o.insert("width", decoded.image().width());
    o.insert("height", decoded.image().height());
    // A streamed picture reports "streamed" instead of a frame count.
    o.insert("frames", decoded.stream ? QJsonValue(QStringLiteral("streamed")) : QJsonValue(double(decoded.frames.size())));
    // The saved picture is image(), whose sizes were reported above. A write failure exits 1
    // without printing the JSON line.
    if (!decoded.image().save(output, "PNG")) {
        err << "lumova-inspect: cannot write " << output << '\n';
        return 1;
    }
    o.insert("out", output);
    out << jsonLine(o) << '\n';
    return 0;
}

}  // namespace
}  // namespace lumova::inspect

LUMOVA_INSPECT_COMMAND(imageInfo, {
    .name = QStringLiteral("image-info"),
    .usage = QStringLiteral("image-info FILE... | --batch DIR | --time FILE..."),
    .summary = QStringLiteral("picture header facts (format, size, depth, colour, frames) as JSON"),
    .run = lumova::inspect::runInfo,
})

LUMOVA_INSPECT_COMMAND(imageRender, {
    .name = QStringLiteral("image-render"),
    .usage = QStringLiteral("image-render FILE --out PNG [--max-side N]"),
    .summary = QStringLiteral("decode a picture as the viewer does and save its first frame"),
    .run = lumova::inspect::runRender,
    .needsGui = true,
})
