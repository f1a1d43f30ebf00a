// html-sanitize FILE [--stats]   the rich text the preview window's rendered HTML view draws
//                                (scripts, forms, frames, remote resources removed); --stats
//                                prints {inputBytes, outputChars, removed, truncated, ms} instead

#include "CommandRegistry.h"

#include "preview/window/HtmlSanitizer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>

namespace lumova::inspect {
namespace {

int runHtmlSanitize(const QStringList& args, QTextStream& out, QTextStream& err) {
    // --stats may appear anywhere. Every copy of it is removed, and exactly one argument must
    // remain as the file.
    const bool stats = args.contains(QStringLiteral("--stats"));
    QStringList files = args;
    files.removeAll(QStringLiteral("--stats"));
    if (files.size() != 1) {
        err << "usage: lumova-inspect html-sanitize FILE [--stats]\n";
        return 2;
    }
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "lumova-inspect: cannot read " << files.first() << '\n';
        return 1;
    }
    const preview::HtmlSanitizeLimits limits;
    // Reads at most one byte past maxInputBytes, so a larger file is cut there while the sanitiser
    // still receives more than the limit.
    const QByteArray bytes = file.read(limits.maxInputBytes + 1);
    QElapsedTimer timer;
    timer.start();
    const preview::SanitizedHtml s = preview::sanitizeHtml(bytes, limits);
    // The time covers sanitising only, in fractional milliseconds from the nanosecond timer.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (stats) {
        // inputBytes counts what was read, so it never exceeds maxInputBytes + 1.
        out << jsonLine({{"inputBytes", double(bytes.size())}, {"outputChars", double(s.html.size())},
                         {"removed", s.removed}, {"truncated", s.truncated}, {"ms", ms}})
            << '\n';
    } else {
        out << s.html << '\n';
    }
    // The exit code is 0 whenever the file opens; removed or truncated content is not a failure.
    return 0;
}

}  // namespace
}  // namespace lumova::inspect

LUMOVA_INSPECT_COMMAND(htmlSanitize, {.name = "html-sanitize",
                                      .usage = "html-sanitize FILE [--stats]",
                                      .summary = "the sanitised rich text of the preview window's rendered HTML view",
                                      .run = lumova::inspect::runHtmlSanitize})
