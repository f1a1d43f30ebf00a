// markdown FILE [--json]   the blocks the app's Markdown parser makes of a file: their kinds and
//                          counts and the parse time (best of three). Plain output lists the
//                          blocks one per line (kind, depths, marker, the start of their text);
//                          --json prints one JSON line with the counts only.

#include "CommandRegistry.h"

#include "preview/engine/FileSource.h"
#include "preview/text/MarkdownBlockModel.h"
#include "preview/text/MarkdownDocument.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QMap>

namespace lumova::inspect {
namespace {

using namespace preview;

// Fenced code of language "echarts" or "chart" (any case) is drawn as a chart in messages.
QString shownKind(const MarkdownBlock& b) {
    if (b.kind == MarkdownBlock::Kind::Code) {
        const QString lang = b.language.toLower();
        if (lang == u"echarts" || lang == u"chart") return QStringLiteral("chart");
    }
    return markdownKindName(b.kind);
}

QString oneLine(QString s, int max) {
    // Line breaks and tabs become spaces, so each block stays on one output line.
    s.replace(u'\n', u' ').replace(u'\t', u' ').replace(u'\r', u' ');
    // Cut text gets "…" appended, so the result can be max + 1 characters. For example, 70
    // characters with max 60 become 60 plus the ellipsis.
    return s.size() > max ? s.left(max) + QStringLiteral("…") : s;
}

int runMarkdown(const QStringList& args, QTextStream& out, QTextStream& err) {
    bool json = false;
    QStringList files;
    for (const QString& a : args) {
        // --json may appear anywhere. Every other argument counts as a file, so any extra word,
        // even an option, fails the single-file check.
        if (a == u"--json") json = true;
        else files << a;
    }
    if (files.size() != 1) {
        err << "usage: lumova-inspect markdown FILE [--json]\n";
        return 2;
    }
    const PreviewFile file = fileFromArgument(files.first());
    const TextResult text = readFileTextNow(file, {}, true);
    if (!text.ok()) {
        err << "lumova-inspect: " << files.first() << ": " << text.error << '\n';
        return 1;
    }

    MarkdownDocument doc;
    // -1 marks that no run has finished yet, so the first run always sets bestNs.
    qint64 bestNs = -1;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Each parse replaces doc, so the reported blocks come from the last parse while the time
        // comes from the fastest.
        doc = MarkdownDocument::parse(text.text);
        const qint64 ns = timer.nsecsElapsed();
        if (bestNs < 0 || ns < bestNs) bestNs = ns;
    }

    QMap<QString, int> counts;
    int maxIndent = 0, maxQuote = 0, tableCells = 0;
    for (const MarkdownBlock& b : doc.blocks()) {
        // counts is a QMap, so kinds come out sorted by name, both in the JSON and in the closing
        // line.
        counts[shownKind(b)]++;
        maxIndent = std::max(maxIndent, b.indent);
        maxQuote = std::max(maxQuote, b.quoteDepth);
        // This sums the cells of every row of every block, not per table.
        for (const QStringList& row : b.rows) tableCells += int(row.size());
    }
    QJsonObject kinds;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) kinds.insert(it.key(), it.value());
    QJsonObject o = descriptorJson(file);
    o.insert("characters", double(text.text.size()));
    o.insert("blocks", double(doc.blocks().size()));
    o.insert("kinds", kinds);
    o.insert("tableCells", tableCells);
    o.insert("maxIndent", maxIndent);
    o.insert("maxQuoteDepth", maxQuote);
    o.insert("parseMs", double(bestNs) / 1e6);

    if (json) {
        out << jsonLine(o) << '\n';
        return 0;
    }
    for (const MarkdownBlock& b : doc.blocks()) {
        QString line = shownKind(b);
        // Headings get their level appended directly, for example the kind name followed by 2 for
        // a second-level heading.
        if (b.kind == MarkdownBlock::Kind::Heading) line += QString::number(b.level);
        if (b.indent > 0) line += QStringLiteral(" indent=%1").arg(b.indent);
        if (b.quoteDepth > 0) line += QStringLiteral(" quote=%1").arg(b.quoteDepth);
        if (!b.marker.isEmpty()) line += QStringLiteral(" marker=") + b.marker;
        // A negative task value means no task box; 0 and above are printed.
        if (b.task >= 0) line += QStringLiteral(" task=%1").arg(b.task);
        if (!b.language.isEmpty()) line += QStringLiteral(" lang=") + b.language;
        if (b.kind == MarkdownBlock::Kind::Table)
            line += QStringLiteral(" rows=%1 columns=%2").arg(b.rows.size()).arg(b.alignments.size());
        if (!b.url.isEmpty()) line += QStringLiteral(" url=") + oneLine(b.url, 80);
        out << line << '\t' << oneLine(b.plainText, 60) << '\n';
    }
    out << QStringLiteral("%1 blocks (").arg(doc.blocks().size());
    // first suppresses the separator before the first kind, so the kinds read "name count, name
    // count".
    bool first = true;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        out << (first ? "" : ", ") << it.key() << ' ' << it.value();
        first = false;
    }
    // The time is printed with two decimals; for example, 1,234,567 ns shows as 1.23 ms.
    out << QStringLiteral(") from %1 characters in %2 ms\n").arg(text.text.size()).arg(double(bestNs) / 1e6, 0, 'f', 2);
    return 0;
}

}  // namespace
}  // namespace lumova::inspect

LUMOVA_INSPECT_COMMAND(markdown, {.name = QStringLiteral("markdown"),
                                  .usage = QStringLiteral("markdown FILE [--json]"),
                                  .summary = QStringLiteral("Markdown blocks of a file: kinds, counts and parse time"),
                                  .run = lumova::inspect::runMarkdown})
