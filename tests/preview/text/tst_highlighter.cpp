// The table-driven highlighter: every bundled grammar compiles, token kinds at positions, carried
// state across lines, bounded behaviour on hostile input and long lines, background jobs.
#include "preview/text/HighlightTheme.h"
#include "preview/text/Highlighter.h"

#include <QThreadPool>
#include <QtTest>

using namespace lumova::preview;

namespace {
// The kind of the character at `pos` (Plain between spans).
TokenKind kindAt(const HighlightSpans& spans, qsizetype pos) {
    // Spans are searched in order and the first one containing `pos` wins. The range is half-open,
    // so `start + length` itself is outside the span.
    for (const HighlightSpan& s : spans)
        if (pos >= s.start && pos < s.start + s.length) return s.kind;
    return TokenKind::Plain;
}
}  // namespace

class TestHighlighter : public QObject {
    Q_OBJECT
private slots:
    void everyLanguageKeyHasAGrammar() {
        Highlighter& h = Highlighter::instance();
        // split(' ') would produce an empty key on a doubled or trailing space, and that key would
        // fail hasGrammar.
        const QStringList keys = QString(
            "markup css javascript typescript tsx jsx scss less diff c python json json5 yaml toml ini "
            "properties editorconfig ignore protobuf hcl latex dot http bash powershell batch docker "
            "makefile ruby nginx groovy graphql csharp rust go swift kotlin scala lua r dart elm elixir "
            "clojure erlang fsharp haskell sql cpp java php markup-templating markdown").split(' ');
        for (const QString& key : keys) {
            QVERIFY2(h.hasGrammar(key), qPrintable(key));
            QVERIFY2(h.ensureLoaded(key), qPrintable(key));
            QVERIFY(h.isLoaded(key));
        }
        // "none" counts as no grammar: it never loads, and tokenizing with it yields no spans.
        QVERIFY(!h.ensureLoaded("none"));
        QVERIFY(!h.ensureLoaded("no-such-language"));
        QVERIFY(h.tokenize("none", u"int x;").isEmpty());
    }

    void tokenKinds_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("at");     // a substring; its first character is checked
        QTest::addColumn<QString>("kind");
        QTest::newRow("py keyword") << "python" << "def foo(x):\n    return x" << "return" << "keyword";
        QTest::newRow("py def name") << "python" << "def foo(x):" << "foo" << "function";
        QTest::newRow("py comment") << "python" << "x = 1  # note" << "# note" << "comment";
        QTest::newRow("py triple string spans lines") << "python" << "s = '''a\nb'''\nx" << "b'''" << "string";
        QTest::newRow("py after triple string") << "python" << "s = '''a\nb'''\nif x: pass" << "if" << "keyword";
        QTest::newRow("c block comment over lines") << "c" << "/* a\n int b */ int c;" << "int b" << "comment";
        QTest::newRow("c after comment") << "c" << "/* a\n b */ int c;" << "int c" << "type";
        QTest::newRow("c preprocessor") << "c" << "#include <stdio.h>\nint x;" << "<stdio" << "string";
        // "format" begins with the keyword "for", so keywords must match whole words only.
        QTest::newRow("keyword not inside word") << "c" << "int format;" << "format" << "plain";
        QTest::newRow("js template expression") << "javascript" << "let s = `a ${b + 1} c`;" << "1" << "number";
        QTest::newRow("js template text") << "javascript" << "let s = `a ${b} c`;" << "c`" << "string";
        QTest::newRow("js regex literal") << "javascript" << "x = /ab+c/g.test(y)" << "/ab" << "regex";
        // The same slash counts as division after an operand, while in "x = /ab+c/g" it starts a
        // regex.
        QTest::newRow("js division") << "javascript" << "x = a / b / c" << "/ b" << "operator";
        QTest::newRow("ts type keyword") << "typescript" << "let n: number = 1" << "number" << "type";
        QTest::newRow("html tag") << "markup" << "<div class=\"a\">x</div>" << "div" << "tag";
        QTest::newRow("html attribute") << "markup" << "<div class=\"a\">x</div>" << "class" << "attribute";
        QTest::newRow("html embeds js") << "markup" << "<script>\nvar x = 1;\n</script><p>" << "var" << "keyword";
        QTest::newRow("html after script") << "markup" << "<script>var x;</script><p>" << "p>" << "tag";
        QTest::newRow("html embeds css") << "markup" << "<style>a { color: red; }</style>" << "color" << "property";
        QTest::newRow("php in html") << "php" << "<p><?php echo $x; ?></p>" << "$x" << "variable";
        QTest::newRow("sql case-insensitive") << "sql" << "select * From t" << "From" << "keyword";
        QTest::newRow("rust nested comment") << "rust" << "/* a /* b */ c */ fn" << "c */" << "comment";
        QTest::newRow("rust after nested") << "rust" << "/* a /* b */ c */ fn" << "fn" << "keyword";
        QTest::newRow("json key") << "json" << "{\"a\": 1}" << "\"a\"" << "property";
        QTest::newRow("json value") << "json" << "{\"a\": \"b\"}" << "\"b\"" << "string";
        QTest::newRow("yaml key") << "yaml" << "name: demo\n" << "name" << "property";
        QTest::newRow("yaml list item key") << "yaml" << "- name: demo" << "name" << "property";
        QTest::newRow("yaml key with spaces") << "yaml" << "  full name: x" << "name" << "property";
        QTest::newRow("yaml quoted key") << "yaml" << "\"a: b\": 1" << "b\"" << "property";
        QTest::newRow("yaml flow key") << "yaml" << "{a: 1, bb: 2}" << "bb" << "property";
        // Only the first "key:" on a line is a key. Later colons are part of the value.
        QTest::newRow("yaml value is no key") << "yaml" << "k: some words: more" << "words" << "plain";
        QTest::newRow("ini key") << "ini" << "  user name = x" << "name" << "property";
        // A string longer than the regex engine's default stack stays one token.
        QTest::newRow("toml long string") << "toml" << QString("k = \"%1\" # c").arg(QString(3000, '-')) << "# c" << "comment";
        // A PHP line comment ends at "?>", so the following "<b>" is a markup tag again.
        QTest::newRow("php comment ends at tag") << "php" << "<?php // a ?> <b>" << "b>" << "tag";
        QTest::newRow("bash variable") << "bash" << "echo \"$HOME/x\"" << "$HOME" << "variable";
        QTest::newRow("diff inserted") << "diff" << "@@ -1 +1 @@\n-a\n+b" << "+b" << "inserted";
        QTest::newRow("go raw string over lines") << "go" << "s := `a\nfunc`" << "func`" << "string";
        QTest::newRow("css in block") << "css" << "a { color: #fff; }" << "#fff" << "number";
    }
    void tokenKinds() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, at);
        QFETCH(QString, kind);
        const HighlightSpans spans = Highlighter::instance().tokenize(key, text);
        // Only the first occurrence of `at` is checked. The QVERIFY catches a substring that is
        // missing from the text.
        const qsizetype pos = text.indexOf(at);
        QVERIFY(pos >= 0);
        QCOMPARE(tokenKindName(kindAt(spans, pos)), kind);
    }

    // Line-by-line with carried state gives the same tokens as the whole text, and equal start
    // states give equal tokens (what incremental re-highlighting relies on).
    void resumable() {
        Highlighter& h = Highlighter::instance();
        const QString text = "/* open\nstill */ int a = \"x\";\r\nchar *s = \"y\"; // z\rreturn 0;";
        const HighlightSpans whole = h.tokenize("cpp", text);
        HighlightSpans pieces;
        HighlightState state = h.initialState("cpp");
        QList<HighlightState> lineStarts;
        qsizetype start = 0;
        // The text's line ends appear in exactly this order: \n, \r\n, \r. The empty separator
        // stands for the end of the text.
        for (const QString& sep : {QString("\n"), QString("\r\n"), QString("\r"), QString()}) {
            const qsizetype end = sep.isEmpty() ? text.size() : text.indexOf(sep, start);
            lineStarts.append(state);
            // The offset `start` makes the spans use positions in the whole text, so they can be
            // compared directly with `whole`.
            state = h.highlightLine(QStringView(text).sliced(start, end - start), state, pieces, start);
            // This skips past the separator, which is two characters for \r\n.
            start = end + sep.size();
        }
        QCOMPARE(pieces, whole);
        QVERIFY(lineStarts[1] != lineStarts[0]);  // inside the comment
        QVERIFY(lineStarts[2] == lineStarts[0]);  // back at the root
        HighlightSpans again;
        // State lineStarts[1] alone is enough to resume inside the comment, even with offset 0 and
        // no earlier lines.
        h.highlightLine(u"still */ int a", lineStarts[1], again, 0);
        QCOMPARE(tokenKindName(kindAt(again, 0)), QString("comment"));
    }

    void hostileInput() {
        Highlighter& h = Highlighter::instance();
        // Deep nesting of states is capped; nothing recurses.
        QString nested;
        for (int i = 0; i < 20000; ++i) nested += "/*";
        HighlightState s = h.initialState("rust");
        HighlightSpans out;
        s = h.highlightLine(nested, s, out);
        QVERIFY(s.depth() <= HighlightState::kMaxDepth);
        // A long single line and a lone surrogate.
        const QString longLine = QString("x = \"") + QString(200000, 'a') + QChar(0xD800);
        const HighlightSpans spans = h.tokenize("python", longLine);
        QVERIFY(!spans.isEmpty());
        // With a limit of 10, the last span ends exactly at position 10, inside the unterminated
        // string that starts at position 4.
        QCOMPARE(h.tokenize("python", longLine, 10).last().start + h.tokenize("python", longLine, 10).last().length, 10);
    }

    // Past kMaxLineChars a line stays plain (no rule sees further); the next line is highlighted.
    void longLinesArePlainPastTheCap() {
        Highlighter& h = Highlighter::instance();
        const qsizetype cap = Highlighter::kMaxLineChars;
        // The first line is "x = 1 " plus `cap` letters, so position 4 is the "1". The "# far"
        // lies beyond the cap.
        const QString line = QString("x = 1 ") + QString(cap, 'a') + " # far";
        const QString text = line + "\nreturn 2";
        const HighlightSpans spans = h.tokenize("python", text);
        QCOMPARE(tokenKindName(kindAt(spans, 4)), QString("number"));
        QCOMPARE(tokenKindName(kindAt(spans, line.indexOf("# far"))), QString("plain"));
        for (const HighlightSpan& s : spans)
            QVERIFY(s.start + s.length <= cap || s.start > line.size());
        QCOMPARE(tokenKindName(kindAt(spans, text.indexOf("return"))), QString("keyword"));
    }

    // Background jobs: the same spans as tokenize(), on the GUI thread; nothing after a cancel or
    // once the receiving object is gone.
    void backgroundJobs() {
        Highlighter& h = Highlighter::instance();
        QString text;
        // 2000 functions, 4000 lines in all, so the job has real work to do off the GUI thread.
        for (int i = 0; i < 2000; ++i) text += QString("def f%1(x):\n    return x * %1  # n\n").arg(i);
        QObject context;
        HighlightSpans got;
        bool delivered = false;
        // `context` decides whether the result is delivered, and the callback must run on the
        // application's thread.
        h.tokenizeAsync("python", text, &context, [&](HighlightSpans spans) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            got = std::move(spans);
            delivered = true;
        });
        QTRY_VERIFY(delivered);
        QCOMPARE(got, h.tokenize("python", text));

        int late = 0;
        const HighlightJob cancelled = h.tokenizeAsync("python", text, &context, [&](HighlightSpans) { ++late; });
        // Cancelling is at once visible through the job handle.
        cancelled.cancel();
        QVERIFY(cancelled.isCancelled());
        auto gone = std::make_unique<QObject>();
        h.tokenizeAsync("python", text, gone.get(), [&](HighlightSpans) { ++late; });
        gone.reset();
        // All pool work is waited for, then pending events are processed, so any queued delivery
        // would have run before `late` is checked.
        QVERIFY(Highlighter::pool()->waitForDone(10000));
        QCoreApplication::processEvents();
        QCOMPARE(late, 0);
        // A default-constructed job reports that it is not cancelled.
        QVERIFY(!HighlightJob().isCancelled());
    }

    void styledText() {
        const QString text = "a<b\tc";
        const HighlightSpans spans{{0, 1, TokenKind::Keyword}};
        const QString html = Highlighter::toStyledText(text, spans, HighlightTheme::light());
        // The keyword span gets the light theme's keyword colour. The "<" that follows is escaped.
        QVERIFY(html.startsWith("<font color=\"#cf222e\">a</font>"));
        QVERIFY(html.endsWith("&lt;b c"));  // the tab at column 3 fills to the stop at 4
    }
};

// This needs a QCoreApplication, for the event loop and for qApp->thread() in backgroundJobs.
QTEST_GUILESS_MAIN(TestHighlighter)
#include "tst_highlighter.moc"
