// bench-decode [--mb N] [FILE...]   decodeTextBytes throughput on generated UTF-8, ASCII and
//                                  GB18030 text (N MiB each, default 100) and on the given files

#include "CommandRegistry.h"

#include "preview/engine/FileSource.h"
#include "preview/engine/TextDecoding.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QStringEncoder>

namespace lumova::inspect {
namespace {

using namespace preview;

QByteArray repeatTo(const QByteArray& unit, qint64 size) {
    QByteArray out;
    // Whole units are appended until size is reached, so the result can overshoot by up to one
    // unit less a byte. Reserving size plus one unit avoids regrowth. For example, a 10-byte unit
    // with size 25 gives 30 bytes.
    out.reserve(size + unit.size());
    while (out.size() < size) out += unit;
    return out;
}

// A log-like mix: mostly ASCII with Chinese messages.
QString sampleText() {
    return QStringLiteral(
        "2024-05-01T12:00:00.123Z INFO  [Chat] 会话已连接 conversation=3f1c9a workspace=研发部 latency=42ms\n"
        "2024-05-01T12:00:00.456Z WARN  [WS] reconnect in 2000 ms (第 3 次重试)\n"
        "    at handleFrame (dispatcher.ts:118:23) — 工具调用完成：读取文件 report.docx\n");
}

QJsonObject measure(const QString& label, const QByteArray& bytes, int rounds) {
    qint64 best = std::numeric_limits<qint64>::max();
    DecodedText decoded;
    // Each input is decoded rounds times and only the fastest time is kept. decoded holds the last
    // round's result, which supplies the encoding name.
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        decoded = decodeText(bytes);
        best = qMin(best, timer.nsecsElapsed());
    }
    const double mb = double(bytes.size()) / (1024.0 * 1024.0);
    return {{"input", label},
            {"MiB", mb},
            {"encoding", encodingName(decoded.encoding)},
            {"bestMs", double(best) / 1e6},
            {"MiBps", mb / (double(best) / 1e9)}};
}

int run(const QStringList& args, QTextStream& out, QTextStream& err) {
    qint64 mb = 100;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--mb" && i + 1 < args.size()) {
            // The value is clamped to 1..2000 MiB, and a non-number reads as 0 and becomes 1. A
            // trailing --mb with no value falls through to the usage error below.
            mb = std::clamp<qint64>(args[++i].toLongLong(), 1, 2000);
        } else if (args[i].startsWith(u"--")) {
            err << "usage: lumova-inspect bench-decode [--mb N] [FILE...]\n";
            return 2;
        } else {
            files << args[i];
        }
    }
    const qint64 size = mb * 1024 * 1024;
    const int rounds = 3;
    QJsonArray results;
    {
        // Each generated input is built inside its own block, so only one buffer of up to 2000 MiB
        // is held at a time.
        const QByteArray utf8 = repeatTo(sampleText().toUtf8(), size);
        results.append(measure(QStringLiteral("generated UTF-8 log"), utf8, rounds));
    }
    {
        const QByteArray ascii = repeatTo("GET /api/conversations?page=2 200 12ms user=demo agent=planner\n", size);
        results.append(measure(QStringLiteral("generated ASCII"), ascii, rounds));
    }
    {
        QStringEncoder gb("GB18030");
        // The GB18030 case is skipped without a message when Qt cannot build that encoder.
        if (gb.isValid()) {
            const QByteArray unit = gb(sampleText());
            results.append(measure(QStringLiteral("generated GB18030 log"), repeatTo(unit, size), rounds));
        }
    }
    for (const QString& path : files) {
        const BytesResult bytes = readFileBytesNow(fileFromArgument(path), ReadLimits{-1});
        if (!bytes.ok()) {
            err << path << ": " << bytes.error << '\n';
            continue;
        }
        results.append(measure(path, bytes.bytes, rounds));
    }
    // Output is one compact JSON line per input: the generated inputs first, then the readable
    // files in argument order.
    for (const auto& r : results) out << jsonLine(r.toObject()) << '\n';
    return 0;
}

}  // namespace
}  // namespace lumova::inspect

LUMOVA_INSPECT_COMMAND(benchDecode, {
    .name = QStringLiteral("bench-decode"),
    .usage = QStringLiteral("bench-decode [--mb N] [FILE...]"),
    .summary = QStringLiteral("text decoding throughput (MiB/s)"),
    .run = lumova::inspect::run,
})
