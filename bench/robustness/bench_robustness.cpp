// Worst-case growth of the parsers of untrusted input. Every case builds its worst known input at
// size n and 2n, times the parser on each (best of three), and prints the ratio — linear work
// stays at or below 3 — and the peak resident memory of the 2n run. Sizes are characters or
// bytes unless the case says otherwise.
//
//   bench_robustness                 every case
//   bench_robustness NAME...         the cases whose name contains one of the words
//   bench_robustness --scan-grammars [KEY...]  every grammar (or those named) against long runs
//                                    of every ASCII character after common prefixes, one line of
//                                    2,000 and 4,000 characters: lists slow inputs (ratio above 3)
#include "chat/activity/ActivityFormat.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/turn/FrameDispatcher.h"
#include "charts/ChartRenderer.h"
#include "charts/ChartRules.h"
#include "core/Clock.h"
#if defined(LUMOVA_HAVE_LOCALFILES)
#include "localfiles/LocalGrants.h"
#include "localfiles/LocalPaths.h"
#endif
#include "preview/engine/TextDecoding.h"
#ifdef LUMOVA_HAVE_PREVIEW_ARCHIVE
#include "preview/archive/ArchiveReader.h"
#include <archive.h>
#include <archive_entry.h>
#endif
#if defined(LUMOVA_HAVE_PREVIEW_MEDIA)
#include "preview/media/MediaHeaderInfo.h"
#endif
#include "preview/text/Highlighter.h"
#include "preview/text/MarkdownDocument.h"
#include "preview/text/StructureSummary.h"
#include "preview/window/HtmlSanitizer.h"
#include "session/SvgView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStringEncoder>
#include <QSvgRenderer>
#include "host/update/Minisign.h"
#include "host/update/ReleaseManifest.h"

#include <cstdio>
#include <functional>

using namespace lumova;
using namespace lumova::preview;

namespace {

// Peak resident set (VmHWM) in MiB since the last reset.
double peakMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}
// On Linux, writing "5" to clear_refs resets the peak resident set, so the next peakMiB() covers
// only what follows. If the file cannot be opened, nothing is reset, and the peak then runs from
// process start.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// A case: given n, prepares the input and returns the work to time.
struct Case {
    const char* name;
    const char* unit;
    qsizetype n;
    std::function<std::function<void()>(qsizetype n)> prepare;
};

// Returns the fastest of `repeats` runs in milliseconds, so one slow run from a cache miss or a
// scheduler hiccup does not count. The start value of 1e300 is replaced by the first run; with
// zero repeats it is returned as is.
double timeMs(const std::function<void()>& work, int repeats = 3) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Builds exactly `chars` characters of `piece` over and over, cutting the last copy short: "ab" at
// 5 gives "ababa". The reserve covers the one append that can overshoot. Callers pass a non-empty
// piece, because the loop only ends when the string grows.
QString repeated(QStringView piece, qsizetype chars) {
    QString s;
    s.reserve(chars + piece.size());
    while (s.size() < chars) s += piece;
    s.truncate(chars);
    return s;
}

// Lines of `lineChars` characters of `piece` after `prefix`, n characters in all.
QString lines(QStringView prefix, QStringView piece, qsizetype lineChars, qsizetype n) {
    // Each line holds `lineChars` characters counting the prefix, plus a newline. For example,
    // prefix `k = "` (5) at 10000 gives 9995 characters of piece. The whole text is then cut at n,
    // so the last line may be partial and lack its prefix.
    const QString line = prefix.toString() + repeated(piece, lineChars - prefix.size()) + QLatin1Char('\n');
    return repeated(line, n);
}

std::function<void()> highlight(const QString& key, QString text) {
    // Loading the grammar happens here, outside the timed work, so the returned lambda measures
    // tokenizing alone. The text is moved into the lambda so that each of the three runs tokenizes
    // the same string.
    Highlighter::instance().ensureLoaded(key);
    return [key, text = std::move(text)] { Highlighter::instance().tokenize(key, text); };
}

#ifdef LUMOVA_HAVE_PREVIEW_ARCHIVE
// A stored ZIP of n empty files with Chinese and numbered names under a few folders.
QByteArray zipOfEntries(qsizetype n) {
    // libarchive writes every block through the callback straight into `out`. With no open or
    // close callbacks, nothing else touches the buffer.
    QByteArray out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Stored entries keep the archive size proportional to the entry count, so the run measures
    // reading the directory rather than decompressing.
    archive_write_set_options(a, "zip:compression=store");
    archive_write_open(a, &out, nullptr, [](archive*, void* buffer, const void* data, size_t size) -> la_ssize_t {
        static_cast<QByteArray*>(buffer)->append(static_cast<const char*>(data), qsizetype(size));
        return la_ssize_t(size);
    }, nullptr);
    // One entry object is reused and cleared on every pass. With a size of 0, each entry is a
    // header only, and nothing is written after it.
    archive_entry* entry = archive_entry_new();
    for (qsizetype i = 0; i < n; ++i) {
        archive_entry_clear(entry);
        // `i % 97` spreads the files over 97 folders, and the running number keeps every path
        // distinct. UTF-8 makes the names multi-byte, so the reader must decode them.
        const QByteArray name = QStringLiteral("资料/第%1组/文件-%2.txt").arg(i % 97).arg(i).toUtf8();
        archive_entry_copy_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, 0);
        archive_write_header(a, entry);
    }
    archive_entry_free(entry);
    archive_write_close(a);
    archive_write_free(a);
    return out;
}
#endif

QList<Case> cases() {
    // The highlighter cases below size their single line from the per-line cap, so the 2n run
    // stays close to it.
    const qsizetype cap = Highlighter::kMaxLineChars;
    QList<Case> list;
#ifdef LUMOVA_HAVE_PREVIEW_ARCHIVE
    // Archives: listing with names decoded, filtered and sorted as the browser does; deep paths.
    list.append({"archive/list-and-sort", "entries", 40000, [](qsizetype n) {
        // The archive is built in prepare, outside the timing. Each timed run both lists it and
        // sorts the entries.
        return [zip = zipOfEntries(n)] {
            ArchiveListing listing = ArchiveReader::list(ArchiveSource{{}, zip, QStringLiteral("a.zip")});
            ArchiveReader::sortEntries(listing.entries);
        };
    }});
    list.append({"archive/deep-path-name", "chars", 1 << 20, [](qsizetype n) {
        return [s = repeated(u"../a/./", n)] { normalizedEntryPath(s); };
    }});
#endif
    // Text decoding.
    list.append({"decode/utf8-with-bad-byte", "bytes", 4 << 20, [](qsizetype n) {
        // The 9 characters of the piece encode to 15 UTF-8 bytes, so n/2 characters give about
        // 0.83 n bytes, and left(n) leaves them whole.
        QByteArray b = repeated(u"日志行 text ", n / 2).toUtf8().left(n);
        // 0xff never occurs in valid UTF-8. Placing it in the middle makes the decoder get through
        // half the input before it meets the bad byte.
        b[b.size() / 2] = char(0xff);
        return [b] { decodeText(b); };
    }});
    list.append({"decode/gbk", "bytes", 4 << 20, [](qsizetype n) {
        QStringEncoder enc("GB18030");
        // The piece's 10 characters take 2 bytes each in GB18030, so n/2 characters encode to n
        // bytes, and left(n) is exact.
        const QByteArray b = QByteArray(enc(repeated(u"国标编码的中文文本。", n / 2))).left(n);
        return [b] { decodeText(b); };
    }});
    list.append({"decode/binary", "bytes", 4 << 20, [](qsizetype n) {
        QByteArray b(n, '\0');
        // 131 is odd, so `i * 131 & 0xff` runs through all 256 byte values, zero included, in
        // every 256 bytes.
        for (qsizetype i = 0; i < n; ++i) b[i] = char((i * 131) & 0xff);
        return [b] { decodeText(b); };
    }});
    // The preview window's HTML sanitiser (input cap lifted to measure the parser itself).
    auto sanitize = [](QByteArray html) {
        return [html] {
            HtmlSanitizeLimits limits;
            // The byte cap is set to the input's own size so the sanitiser does not refuse it. The
            // output cap of 8 times the input plus 1024 lets the whole document through.
            limits.maxInputBytes = html.size();
            limits.maxOutputChars = 8 * html.size() + 1024;
            sanitizeHtml(html, limits);
        };
    };
    list.append({"html/deep-nesting", "bytes", 4 << 20, [sanitize](qsizetype n) {
        // n/10 five-byte openers and n/12 six-byte closers give about n/2 bytes each. At n = 4 MiB
        // that is 419430 `<div>` against 349525 `</div>`, so about a sixth of the divs stay open
        // at the end.
        return sanitize(QByteArray("<div>").repeated(n / 10) + QByteArray("</div>").repeated(n / 12));
    }});
    list.append({"html/unclosed-tags-and-quotes", "bytes", 4 << 20, [sanitize](qsizetype n) {
        // The single quote that opens the attribute value is never closed, and each copy opens two
        // more tags inside it.
        return sanitize(QByteArray("<a href='x <p <b ").repeated(n / 16));
    }});
    list.append({"html/ampersands", "bytes", 4 << 20, [sanitize](qsizetype n) { return sanitize(QByteArray(n, '&')); }});
    list.append({"html/unclosed-scripts", "bytes", 4 << 20, [sanitize](qsizetype n) {
        // Each 8-byte copy opens an svg and a p element and closes neither, so the nesting deepens
        // with every copy and the input is n bytes.
        return sanitize(QByteArray("<svg><p>").repeated(n / 8));
    }});
    // Structure summaries.
    list.append({"summary/json-deep-arrays", "chars", 1 << 20, [](qsizetype n) {
        // n/2 opening brackets, then as many closing ones: one array nested n/2 levels deep.
        const QString s = QString(n / 2, QLatin1Char('[')) + QString(n / 2, QLatin1Char(']'));
        return [s] { summarizeJson(s); };
    }});
    list.append({"summary/ndjson-lines", "chars", 4 << 20, [](qsizetype n) {
        // Each line is one small object with a nested array and object. The text is cut at n, so
        // the last line may end mid-object.
        const QString s = repeated(u"{\"id\":1,\"tags\":[\"a\",\"b\"],\"v\":{\"x\":null}}\n", n);
        return [s] { summarizeNdjson(s); };
    }});
    list.append({"summary/notebook-cells", "chars", 4 << 20, [](qsizetype n) {
        // The cell list is cut at n characters, so the last cell may be partial before the `{}]}`
        // that closes the array and the object.
        const QString cells = repeated(u"{\"cell_type\":\"code\",\"source\":[\"print(1)\"]},", n);
        const QString s = QStringLiteral("{\"cells\":[") + cells + QStringLiteral("{}]}");
        return [s] { summarizeNotebook(s); };
    }});
    // Highlighter: the inputs of the reported stalls, as one line (below the per-line cap) and
    // as a file of such lines.
    struct Hl { const char* name; const char* key; const char16_t* prefix; const char16_t* piece; };
    // Each entry gives a case name, a grammar key, the text before the run, and the piece repeated
    // after it.
    const Hl worst[] = {
        {"yaml-dashes", "yaml", u"", u"-"},
        {"yaml-prose-value", "yaml", u"key: ", u"lorem ipsum dolor "},
        {"toml-dash-string", "toml", u"k = \"", u"-"},
        {"ini-value", "ini", u"", u"a b "},
        {"markdown-emphasis", "markdown", u"", u"*a "},
        {"markup-attributes", "markup", u"<a ", u"b=\"c\" "},
        {"javascript-regex", "javascript", u"x = /", u"[\\/"},
        {"python-strings", "python", u"", u"'''\"\"\""},
        {"nginx-url", "nginx", u"return 301 http://", u"a"},
        {"php-comment", "php", u"<?php //", u"?"},
    };
    for (const Hl& h : worst) {
        // Case keeps a bare char pointer for its name. The static list keeps each composed name's
        // bytes alive after the loop ends.
        static QList<QByteArray> names;
        names.append(QByteArray("highlight/") + h.name + "/line");
        // One line of the prefix and n characters of piece, with no newline.
        list.append({names.last().constData(), "chars", cap / 2, [h](qsizetype n) {
            return highlight(QString::fromLatin1(h.key),
                             QString::fromUtf16(h.prefix) + repeated(QStringView(h.piece), n));
        }});
        names.append(QByteArray("highlight/") + h.name + "/file");
        // The same pattern as a file of 10000-character lines, n characters in total.
        list.append({names.last().constData(), "chars", 90000, [h](qsizetype n) {
            return highlight(QString::fromLatin1(h.key),
                             lines(QStringView(h.prefix), QStringView(h.piece), 10000, n));
        }});
    }
    // Markdown.
    list.append({"markdown/nested-lists", "levels", 2000, [](qsizetype n) {
        QString s;
        // Line i is indented by 2i spaces, so the input grows with the square of the level count.
        // At n = 2000 that is n(n-1), about 4.0 million spaces, plus 4 characters a line.
        for (qsizetype i = 0; i < n; ++i) s += QString(2 * i, QLatin1Char(' ')) + QStringLiteral("- x\n");
        return [s] { MarkdownDocument::parse(s); };
    }});
    list.append({"markdown/nested-quotes", "levels", 20000, [](qsizetype n) {
        // n quote markers on one line, each opening a deeper block quote.
        const QString s = QString(n, QLatin1Char('>')) + QStringLiteral(" deep\n");
        return [s] { MarkdownDocument::parse(s); };
    }});
    list.append({"markdown/brackets", "chars", 100000, [](qsizetype n) {
        const QString s = QString(n / 2, QLatin1Char('[')) + QString(n / 2, QLatin1Char(']'));
        return [s] { MarkdownDocument::parse(s); };
    }});
    list.append({"markdown/emphasis", "chars", 100000, [](qsizetype n) {
        // Single and double asterisks alternate and never pair up cleanly, so every one is a
        // possible delimiter.
        const QString s = repeated(u"*a **b ", n);
        return [s] { MarkdownDocument::parse(s); };
    }});
    list.append({"markdown/wide-table", "columns", 2000, [](qsizetype n) {
        // The header and delimiter rows hold 2n cells each.
        QString s = QStringLiteral("|") + repeated(u"a|", 2 * n) + QStringLiteral("\n|") + repeated(u"-|", 2 * n) +
                    QStringLiteral("\n");
        // Body rows are 4n+2 characters, and the body is cut at 20(2n+2) characters. At n = 2000
        // that is ten full rows of 8002 characters and 20 characters of an eleventh.
        s += repeated(QStringLiteral("|") + repeated(u"1|", 2 * n) + QStringLiteral("\n"), 20 * (2 * n + 2));
        return [s] { MarkdownDocument::parse(s); };
    }});
    // Charts: parse, layout and paint.
    list.append({"chart/line-points", "points", 20000, [](qsizetype n) {
        QJsonArray cats, values;
        // n categories, with values cycling through 0 to 96.
        for (qsizetype i = 0; i < n; ++i) cats.append(QString::number(i)), values.append(double(i % 97));
        const QJsonObject option{{"xAxis", QJsonObject{{"type", "category"}, {"data", cats}}},
                                 {"yAxis", QJsonObject{{"type", "value"}}},
                                 {"series", QJsonArray{QJsonObject{{"type", "line"}, {"data", values}}}}};
        // The option is serialized once here, so the timed work starts from text as the chart code
        // would receive it.
        const QString text = QString::fromUtf8(QJsonDocument(option).toJson(QJsonDocument::Compact));
        // Each run takes the whole path: chartState parses the text, adjustChartLayout and
        // fromJson build the option, and the renderer paints a 640×360 image.
        return [text] {
            QJsonObject json;
            charts::chartState(text, &json);
            charts::ChartRenderer r;
            r.setOption(charts::ChartOption::fromJson(charts::adjustChartLayout(json)));
            r.setSize(QSizeF(640, 360));
            QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            r.paint(p);
        };
    }});
    // Activity summaries.
    list.append({"activity/long-tool-output", "chars", 1 << 20, [](qsizetype n) {
        const QString s = repeated(u"drwxr-xr-x 2 u u 4096 Jan 1 00:00 /workspace/sessions/abc/x\n", n);
        // The same text is wrapped as an event's text content, so summarizeEvent walks the JSON
        // while the other two calls get the plain string.
        const QJsonValue content(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", s}}}}});
        return [s, content] {
            activity::summarizeEvent(content);
            activity::redactDisplayText(s);
            activity::prettifyToolOutput(s);
        };
    }});
    // Frame dispatch: text deltas into one streaming reply.
    list.append({"frames/text-deltas", "frames", 20000, [](qsizetype n) {
        // The store, dispatcher and conversation are built inside the timed work, so each run
        // starts from an empty reply and setup counts in the time.
        return [n] {
            SystemClock clock;
            // The request function does nothing, so the store makes no network calls during the
            // run.
            ConversationStore store([](const QString&, const QString&, const QJsonValue&, QObject*,
                                       std::function<void(JsonResult)>) {},
                                    nullptr, nullptr, &clock);
            FrameDispatcher dispatcher(FrameDispatcher::Services{&store, &clock, nullptr, {}, {}, {}});
            const QString conv = store.createConversation();
            store.addMessage(ConversationStore::placeholder(QStringLiteral("waiting-1"), conv, clock.nowMs()));
            // The placeholder is marked as the conversation's streaming message before the frames
            // arrive, so the frames have a reply to go into.
            store.streaming().set(conv, QStringLiteral("waiting-1"));
            const QJsonObject frame{{"type", "message_update"},
                                    {"assistantMessageEvent", QJsonObject{{"type", "text_delta"}, {"delta", "字符abc "}}}};
            // n identical text deltas go to the same conversation, so the reply keeps growing.
            for (qsizetype i = 0; i < n; ++i) dispatcher.handleFrame(frame, conv);
        };
    }});
    // Captcha SVG: unclosed elements the sanitiser removes, and deep groups for the renderer.
    list.append({"captcha/unclosed-images", "chars", 200000, [](qsizetype n) {
        // The `<image>` elements are never closed, so each one nests inside the one before.
        const QString s = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\">") + repeated(u"<image x='1'>", n) +
                          QStringLiteral("</svg>");
        return [s] { SvgView::sanitize(s); };
    }});
#if defined(LUMOVA_HAVE_PREVIEW_MEDIA)
    // Container inspection. Files give the playlist and manifest parsers their first 64 KiB only;
    // here they get the whole text, to show the parsers themselves are linear.
    list.append({"media/hls-long-line", "chars", 4 << 20, [](qsizetype n) {
        // One stream-info line whose attribute list is n characters long.
        const QString s = QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:") + repeated(u"AVERAGE-BANDWIDTH=1,", n);
        return [s] { inspectHlsPlaylist(s); };
    }});
    list.append({"media/hls-segments", "chars", 1 << 20, [](qsizetype n) {
        const QString s = QStringLiteral("#EXTM3U\n") + repeated(u"#EXTINF:9.97,title\nsegment.ts\n", n);
        return [s] { inspectHlsPlaylist(s); };
    }});
    list.append({"media/dash-many-s", "chars", 1 << 20, [](qsizetype n) {
        // n segment elements, each with a duration and a repeat count.
        const QString s = QStringLiteral("<MPD mediaPresentationDuration=\"PT1H\">") + repeated(u"<S d=\"4\" r=\"3\"/>", n);
        return [s] { inspectDashManifest(s); };
    }});
    list.append({"media/dash-attributes", "chars", 1 << 20, [](qsizetype n) {
        // The quoted values contain `<` and `>`, which the parser must treat as part of the value
        // rather than as tag edges.
        const QString s = QStringLiteral("<MPD><S ") + repeated(u"a=\"<>\" ", n) + QStringLiteral("r=\"2\"/>");
        return [s] { inspectDashManifest(s); };
    }});
    list.append({"media/mp4-top-level-boxes", "boxes", 6000, [](qsizetype n) {
        // MP4 boxes begin with a big-endian 32-bit size and a 4-byte type. This gives a 16-byte
        // ftyp box followed by n empty 8-byte free boxes, 16 + 8n bytes in all.
        QByteArray b("\0\0\0\x10" "ftyp" "isom" "\0\0\0\0", 16);
        for (qsizetype i = 0; i < n; ++i) b += QByteArrayView("\0\0\0\x08" "free", 8);
        return [b] { inspectMediaHeader(b, QStringLiteral("MP4")); };
    }});
#endif
#if defined(LUMOVA_HAVE_LOCALFILES)
    // The agent's path text for the local file tool: cleaning, escapes and the grant check.
    list.append({"localfiles/long-path", "chars", 1 << 20, [](qsizetype n) {
        // A quoted file URL whose directories contain the escape `%20`. The grant covers the docs
        // folder for read access.
        const QString s = QStringLiteral("\"file:///home/u/docs/") + repeated(u"a%20b/", n) + QStringLiteral("x.txt\"");
        const QList<localfiles::Grant> grants{{QStringLiteral("/home/u/docs"), QStringLiteral("read")}};
        return [s, grants] { localfiles::isPathGranted(localfiles::cleanLocalPath(s), QStringLiteral("read"), grants); };
    }});
    list.append({"localfiles/dot-components", "chars", 1 << 22, [](qsizetype n) {
        // n characters of backslash-separated `..` components after a drive path.
        const QString s = QStringLiteral("C:\\Users\\u\\docs") + repeated(u"\\..", n);
        return [s] { localfiles::parentForGrant(localfiles::normalizeGrantPath(s)); localfiles::hasDotComponent(s); };
    }});
#endif
    list.append({"captcha/deep-groups", "levels", 5000, [](qsizetype n) {
        // 3n openers and 4n closers, so the sanitiser meets n more closing tags than open groups.
        // What it returns is parsed and rendered into a 64×32 image.
        const QString s = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\">") + repeated(u"<g>", 3 * n) +
                          repeated(u"</g>", 4 * n) + QStringLiteral("</svg>");
        return [s] {
            QSvgRenderer r(SvgView::sanitize(s));
            QImage image(64, 32, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            r.render(&p);
        };
    }});
    // Updates: a manifest at its size cap (long notes, deep nesting) and the streamed check of a
    // package (the hash grows with the bytes; Ed25519 runs once).
    list.append({"update/manifest-notes", "bytes", ReleaseManifest::kMaxBytes / 2, [](qsizetype n) {
        // The fixed JSON around the notes is short, so the body is close to n bytes, and the 2n
        // run sits near ReleaseManifest::kMaxBytes.
        const QByteArray body = "{\"version\": \"1.2.0\", \"notes\": \"" + QByteArray(n - 200, 'a') +
                                "\", \"platforms\": {\"linux-x86_64\": {\"url\": \"https://a.example/x\", \"signature\": \"s\"}}}";
        return [body] { QString e; ReleaseManifest::parse(body, QStringLiteral("linux-x86_64"), &e); };
    }});
    list.append({"update/manifest-deep", "levels", 200000, [](qsizetype n) {
        // The platforms value is n arrays nested inside each other.
        const QByteArray body = "{\"version\": \"1.2.0\", \"platforms\": " + QByteArray(n, '[') + QByteArray(n, ']') + "}";
        return [body] { QString e; ReleaseManifest::parse(body, QStringLiteral("linux-x86_64"), &e); };
    }});
    list.append({"update/verify-stream", "bytes", 64 << 20, [](qsizetype n) {
        // The package is fed in 1 MiB chunks. At n = 64 MiB that is 64 addData calls, and 128 at
        // 2n, followed by a single finish.
        const QByteArray chunk(1 << 20, 'x');
        MinisignSignature sig{true, QByteArray(8, '\1'), QByteArray(64, '\3'), "c", QByteArray(64, '\4')};
        const MinisignPublicKey key{QByteArray(8, '\1'), QByteArray(32, '\2')};
        return [chunk, sig, key, n] {
            MinisignVerifier v(key, sig);
            for (qsizetype done = 0; done < n; done += chunk.size()) v.addData(chunk);
            // The result of finish is not read. Only the time of hashing and the final check
            // counts.
            v.finish();
        };
    }});
    return list;
}

int runCases(const QStringList& filters) {
    std::printf("%-36s %8s %10s %10s %10s %6s %9s\n", "case", "unit", "n", "t(n) ms", "t(2n) ms",
                "ratio", "peak MiB");
    int slow = 0;
    for (const Case& c : cases()) {
        const QString name = QString::fromLatin1(c.name);
        // A case runs when there are no filters, or when its name contains any filter as a
        // substring.
        if (!filters.isEmpty() &&
            std::none_of(filters.begin(), filters.end(), [&](const QString& f) { return name.contains(f); }))
            continue;
        // The n input is built and dropped inside this call, before the peak is reset.
        const double t1 = timeMs(c.prepare(c.n));
        const auto work2 = c.prepare(2 * c.n);
        // The reset comes after the 2n input is built, so the peak printed covers that resident
        // input plus the parser's work, not the building.
        resetPeak();
        const double t2 = timeMs(work2);
        // The 1e-3 floor keeps the division defined when the n run rounds to zero. Doubling linear
        // work should give about 2, and quadratic about 4, so 3 separates the two. For example, 10
        // ms to 25 ms is 2.5 and passes, while 10 ms to 45 ms is 4.5 and is flagged.
        const double ratio = t2 / std::max(t1, 1e-3);
        const bool linear = ratio <= 3 || t2 < 2;  // below 2 ms the ratio is noise
        slow += linear ? 0 : 1;
        std::printf("%-36s %8s %10lld %10.2f %10.2f %6.2f %9.1f%s\n", c.name, c.unit, (long long)c.n, t1, t2,
                    ratio, peakMiB(), linear ? "" : "  NOT LINEAR");
        std::fflush(stdout);
    }
    // The exit status is 1 if any case was flagged, so a script can fail on it.
    return slow ? 1 : 0;
}

// Every grammar against runs of one character after a few prefixes, one line at 2,000 and 4,000
// characters: an input whose time grows more than 3x names a rule that rescans the run.
int scanGrammars(const QStringList& only) {
    Highlighter& h = Highlighter::instance();
    // The first prefix is empty. The others open a value, a string, a tag, a comment or a call in
    // common grammars.
    const QStringList prefixes = {QString(), QStringLiteral("a"), QStringLiteral("k = \""),
                                  QStringLiteral("key: "), QStringLiteral("\""), QStringLiteral("'"),
                                  QStringLiteral("<a "), QStringLiteral("#"), QStringLiteral("x("),
                                  QStringLiteral("$")};
    int slow = 0;
    for (const QString& key : h.availableLanguages()) {
        if (!only.isEmpty() && !only.contains(key)) continue;
        h.ensureLoaded(key);
        double worst = 0;
        QString worstInput;
        for (const QString& prefix : prefixes) {
            // k runs over 285 values: the 95 printable ASCII characters (32 to 126) alone, then
            // with 'a', then with a space. For example, k = 100 gives '%' followed by 'a'.
            for (int k = 0; k < 3 * 95; ++k) {
                // Runs of one character, of the character and a letter, of the character and a space.
                const char16_t c = char16_t(32 + k % 95);
                const QString piece = QString(QChar(c)) + (k < 95 ? QString() : k < 190 ? QStringLiteral("a") : QStringLiteral(" "));
                const QString a = prefix + repeated(piece, 2000), b = prefix + repeated(piece, 4000);
                // A single run each is enough to screen the inputs. Only suspects are measured
                // again.
                double ta = timeMs([&] { h.tokenize(key, a); }, 1);
                // Skipped inputs never reach `worst`. If every input of a grammar is skipped, it
                // reports 0.00 ms and an empty input.
                if (ta < 0.3) continue;  // far too fast to be quadratic
                double tb = timeMs([&] { h.tokenize(key, b); }, 1);
                // Both sizes are timed again, best of seven, so a noisy single run is not
                // reported.
                if (tb / ta > 3 && tb > 2) {  // a candidate: measure again, best of seven
                    ta = timeMs([&] { h.tokenize(key, a); }, 7);
                    tb = timeMs([&] { h.tokenize(key, b); }, 7);
                }
                const double ratio = tb / std::max(ta, 1e-3);
                if (ratio > 3 && tb > 2) {
                    std::printf("%-12s prefix %-8s run of '%s': %.2f ms -> %.2f ms (x%.1f)\n", qPrintable(key),
                                qPrintable(QString(prefix).replace(u'"', QStringLiteral("\\\""))), qPrintable(piece), ta,
                                tb, ratio);
                    ++slow;
                }
                // The slowest 4,000-character line is kept for each grammar, shown as its prefix
                // plus three pieces and an ellipsis.
                if (tb > worst) worst = tb, worstInput = prefix + piece + piece + piece + QStringLiteral("…");
            }
        }
        std::printf("%-12s slowest 4,000-character line: %.2f ms (%s)\n", qPrintable(key), worst,
                    qPrintable(worstInput));
        std::fflush(stdout);
    }
    return slow ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A QGuiApplication must exist before the chart and SVG cases paint into images.
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // removeAll returns how many flags it removed, so the flag can stand anywhere. The remaining
    // words become grammar keys, and without the flag they are case filters.
    if (args.removeAll(QStringLiteral("--scan-grammars"))) return scanGrammars(args);
    return runCases(args);
}
