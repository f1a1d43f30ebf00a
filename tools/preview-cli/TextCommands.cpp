// text FILE [--meta]                    the decoded text with its encoding, language and structure
//                                       summary (one JSON line, then the text unless --meta)
// highlight FILE [--language KEY]       the highlighter's tokens, one per line:
//                                       start, length, kind, text (tab-separated, escaped)
// highlight FILE --bench [--language KEY]   tokenizing throughput as one JSON line

#include "CommandRegistry.h"

#include "preview/engine/FileSource.h"
#include "preview/text/Highlighter.h"
#include "preview/text/LanguageKeys.h"
#include "preview/text/StructureSummary.h"
#include "preview/text/TextLines.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>

namespace lumova::inspect {
namespace {

using namespace preview;

// Fills both out-parameters. file is set even when reading fails. The decoding options are the
// defaults.
bool readText(const QString& argument, PreviewFile& file, TextResult& result, QTextStream& err) {
    file = fileFromArgument(argument);
    result = readFileTextNow(file, {}, true);
    if (!result.ok()) {
        err << "lumova-inspect: " << argument << ": " << result.error << '\n';
        return false;
    }
    return true;
}

// Keeps each token on one tab-separated line. Newline, CR and tab become two-character escapes,
// and a backslash is doubled so those escapes stay unambiguous. For example, a\tb with a real tab
// becomes a, backslash, t, b.
QString escaped(QStringView s) {
    QString out;
    for (QChar c : s) {
        if (c == u'\n') out += QLatin1String("\\n");
        else if (c == u'\r') out += QLatin1String("\\r");
        else if (c == u'\t') out += QLatin1String("\\t");
        else if (c == u'\\') out += QLatin1String("\\\\");
        else out += c;
    }
    return out;
}

// The negative lookahead keeps only arguments that do not start with "--". --meta and any unknown
// flag are therefore dropped rather than rejected. Exactly one plain argument must remain.
int runText(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QStringList files = QStringList(args).filter(QRegularExpression(QStringLiteral("^(?!--)")));
    const bool metaOnly = args.contains(QStringLiteral("--meta"));
    if (files.size() != 1) {
        err << "usage: lumova-inspect text FILE [--meta]\n";
        return 2;
    }
    PreviewFile file;
    TextResult text;
    if (!readText(files.first(), file, text, err)) return 1;
    // The same key is reported as language and passed to summarizeStructure.
    const QString key = languageKeyFor(file.name(), file.extension(), file.mimeType());
    QJsonObject o = descriptorJson(file);
    o.insert("encoding", encodingName(text.encoding));
    o.insert("bytes", double(text.byteCount));
    o.insert("characters", double(text.text.size()));
    o.insert("lines", double(countLines(text.text)));
    o.insert("language", key);
    QJsonArray summary;
    // The structure summary is built only for texts of at most kDisplayCap characters that are not
    // markdown. Otherwise summary is an empty array.
    if (text.text.size() <= kDisplayCap && key != u"markdown")
        for (const SummaryItem& i : summarizeStructure(text.text, file.extension(), file.mimeType(), key))
            summary.append(QJsonObject{{"label", i.label}, {"value", i.value}});
    o.insert("summary", summary);
    out << jsonLine(o) << '\n';
    // The text follows the JSON line. A newline is added only when the text does not already end
    // with one, so the output always ends with a newline.
    if (!metaOnly) out << text.text << (text.text.endsWith(u'\n') ? "" : "\n");
    return 0;
}

// A second plain argument clears path and ends the loop, which leads to the usage error. A
// --language with nothing after it is treated as a plain argument and becomes the path if none was
// given yet.
int runHighlight(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString path, language;
    bool bench = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--bench") bench = true;
        else if (args[i] == u"--language" && i + 1 < args.size()) language = args[++i];
        else if (path.isEmpty()) path = args[i];
        else path.clear(), i = args.size();
    }
    if (path.isEmpty()) {
        err << "usage: lumova-inspect highlight FILE [--bench] [--language KEY]\n";
        return 2;
    }
    PreviewFile file;
    TextResult text;
    if (!readText(path, file, text, err)) return 1;
    // An explicit --language overrides the key derived from the name, extension and MIME type.
    if (language.isEmpty()) language = languageKeyFor(file.name(), file.extension(), file.mimeType());
    Highlighter& h = Highlighter::instance();
    // The grammar must be loaded before tokenize. A key with no grammar exits with 1.
    if (!h.ensureLoaded(language)) {
        err << "lumova-inspect: no grammar for language \"" << language << "\"\n";
        return 1;
    }
    if (!bench) {
        const HighlightSpans spans = h.tokenize(language, text.text);
        // Each span prints its start, its full length, its kind name and at most 80 characters of
        // its text, escaped. Only the text column is shortened; the length column keeps the real
        // value.
        for (const HighlightSpan& s : spans)
            out << s.start << '\t' << s.length << '\t' << tokenKindName(s.kind) << '\t'
                << escaped(QStringView(text.text).sliced(s.start, std::min<qsizetype>(s.length, 80))) << '\n';
        return 0;
    }
    // At least three runs and one second; the best run counts (the grammar is already loaded).
    qint64 best = std::numeric_limits<qint64>::max(), total = 0;
    int runs = 0;
    qsizetype tokens = 0;
    // Runs at least 3 times, then keeps going while the total time is under one second and fewer
    // than 1000 runs have been made. At 0.2 s a run the total reaches exactly 1 s after run 5,
    // which ends the loop. At 2 s a run it still does 3 runs.
    while (runs < 3 || (total < 1'000'000'000 && runs < 1000)) {
        QElapsedTimer t;
        t.start();
        const HighlightSpans spans = h.tokenize(language, text.text);
        const qint64 ns = t.nsecsElapsed();
        // tokens reports the span count of the last run.
        tokens = spans.size();
        best = std::min(best, ns);
        total += ns;
        ++runs;
    }
    // All rates use the best run. The seconds > 0 guards give 0 instead of dividing by zero. MBps
    // is based on bytes on disk, charactersPerSecond on decoded characters.
    const double seconds = double(best) / 1e9;
    out << jsonLine(QJsonObject{{"file", file.name()},
                                {"language", language},
                                {"bytes", double(text.byteCount)},
                                {"characters", double(text.text.size())},
                                {"tokens", double(tokens)},
                                {"runs", runs},
                                {"seconds", seconds},
                                {"tokensPerSecond", seconds > 0 ? double(tokens) / seconds : 0.0},
                                {"charactersPerSecond", seconds > 0 ? double(text.text.size()) / seconds : 0.0},
                                {"MBps", seconds > 0 ? double(text.byteCount) / 1e6 / seconds : 0.0}})
        << '\n';
    return 0;
}

}  // namespace
}  // namespace lumova::inspect

// Registers text and highlight with their usage texts and runners.
LUMOVA_INSPECT_COMMAND(text, {.name = QStringLiteral("text"),
                              .usage = QStringLiteral("text FILE [--meta]"),
                              .summary = QStringLiteral("decoded text, encoding, language and structure summary"),
                              .run = lumova::inspect::runText})
LUMOVA_INSPECT_COMMAND(highlight, {.name = QStringLiteral("highlight"),
                                   .usage = QStringLiteral("highlight FILE [--bench] [--language KEY]"),
                                   .summary = QStringLiteral("syntax tokens of a file, or their throughput with --bench"),
                                   .run = lumova::inspect::runHighlight})
