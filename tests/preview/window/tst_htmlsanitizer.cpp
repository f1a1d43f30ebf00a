// The rendered view of HTML files: what may run, submit or load never survives sanitising, while
// the text and its structure do.

#include "preview/window/HtmlSanitizer.h"

#include <QTest>

using namespace lumova::preview;

// Each `_data` slot fills a table of rows, and the slot of the same name without the suffix runs
// once per row through QFETCH; caps has no table and runs once.
class TestHtmlSanitizer : public QObject {
    Q_OBJECT
private slots:
    void removed_data();
    void removed();
    void kept_data();
    void kept();
    void caps();
};

// Each row pairs an input with a substring that must not appear in the output, ignoring case. The
// substring is taken from the dangerous part, so a row passes whether the sanitiser drops the
// element, the attribute or only the value.
void TestHtmlSanitizer::removed_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("forbidden");
    QTest::newRow("script") << QByteArray("<p>a</p><script>alert(1)</script>") << "alert";
    // The tag is upper case and never closed, so the script body runs to the end of the input; it
    // must still be dropped rather than kept as text.
    QTest::newRow("unclosed script") << QByteArray("<p>a</p><SCRIPT>alert(1)") << "alert";
    QTest::newRow("event handler") << QByteArray("<p onclick=\"steal()\">a</p>") << "steal";
    QTest::newRow("javascript link") << QByteArray("<a href=\"javascript:steal()\">x</a>") << "steal";
    // A character reference hides the scheme from a plain text match, so this row passes only if
    // references are decoded before the scheme is judged.
    QTest::newRow("entity-hidden scheme") << QByteArray("<a href=\"jav&#x61;script:steal()\">x</a>") << "steal";
    QTest::newRow("file link") << QByteArray("<a href=\"file:///etc/passwd\">x</a>") << "passwd";
    QTest::newRow("remote image") << QByteArray("<img src=\"http://tracker.example/p.gif\" alt=\"logo\">") << "tracker";
    QTest::newRow("style url") << QByteArray("<style>body{background:url(http://t.example/x)}</style>") << "t.example";
    QTest::newRow("style import") << QByteArray("<style>@import 'http://t.example/a.css';</style>") << "t.example";
    // Mixed-case URL( and a scheme-relative address must be caught in a style attribute as well as
    // in a style element.
    QTest::newRow("inline style url") << QByteArray("<p style=\"background:URL(//t.example/x)\">a</p>") << "t.example";
    QTest::newRow("iframe") << QByteArray("<iframe src=\"http://evil.example\">fallback</iframe>") << "evil";
    QTest::newRow("form") << QByteArray("<form action=\"http://evil.example\"><input name=pw><button>go</button></form>")
                          << "evil";
    QTest::newRow("object") << QByteArray("<object data=\"x.swf\"><embed src=\"y.swf\"></object>") << "swf";
    QTest::newRow("svg script") << QByteArray("<svg><script>steal()</script></svg>") << "steal";
    QTest::newRow("meta refresh") << QByteArray("<meta http-equiv=refresh content=\"0;url=http://evil.example\">")
                                  << "evil";
    QTest::newRow("link stylesheet") << QByteArray("<link rel=stylesheet href=\"http://evil.example/a.css\">")
                                     << "evil";
    // Here the forbidden string is the tag itself, so escaped text such as "&lt;script" passes and
    // only a live "<script" fails.
    QTest::newRow("tag soup") << QByteArray("<p <script>steal()</script>") << "<script";
}

void TestHtmlSanitizer::removed() {
    QFETCH(QByteArray, html);
    QFETCH(QString, forbidden);
    // No limits are passed, so the defaults apply.
    const SanitizedHtml s = sanitizeHtml(html);
    // The output is printed on failure, so the offending markup shows in the log.
    QVERIFY2(!s.html.contains(forbidden, Qt::CaseInsensitive), qPrintable(s.html));
}

// Each row pairs an input with a substring the output must contain. This also pins the
// serialisation: single-quoted and unquoted attribute values come back in double quotes.
void TestHtmlSanitizer::kept_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("structure") << QByteArray("<h1>T</h1><p>a <b>b</b></p>") << "<h1>T</h1><p>a <b>b</b></p>";
    QTest::newRow("web link") << QByteArray("<a href='https://example.com/?a=1&amp;b=2'>x</a>")
                              << "<a href=\"https://example.com/?a=1&amp;b=2\">x</a>";
    QTest::newRow("table") << QByteArray("<table border=1><tr><td colspan=2>c</td></tr></table>")
                           << "<table border=\"1\"><tr><td colspan=\"2\">c</td></tr></table>";
    // Elements outside the kept set are mapped to generic ones rather than dropped; section
    // becomes div and mark becomes span, keeping their text.
    QTest::newRow("newer elements map") << QByteArray("<section><mark>m</mark></section>")
                                        << "<div><span>m</span></div>";
    // An image becomes its alt text in brackets, so nothing is loaded.
    QTest::newRow("image alt") << QByteArray("<img src=x.png alt=\"架构图\">") << "[架构图]";
    // Entities already present stay escaped, and a bare "<" in text becomes "&lt;".
    QTest::newRow("text is escaped") << QByteArray("a &lt;b&gt; 1 < 2") << "a &lt;b&gt; 1 &lt; 2";
    // Open elements are closed at the end in reverse order of opening, so the second li ends up
    // nested inside the first.
    QTest::newRow("unclosed elements close") << QByteArray("<ul><li>a<li>b") << "<ul><li>a<li>b</li></li></ul>";
    QTest::newRow("safe style") << QByteArray("<p style=\"color:red\">r</p>") << "<p style=\"color:red\">r</p>";
    // A comment vanishes together with everything inside it, including markup that would otherwise
    // be filtered.
    QTest::newRow("comment") << QByteArray("a<!-- <script>x</script> -->b") << "ab";
}

void TestHtmlSanitizer::kept() {
    QFETCH(QByteArray, html);
    QFETCH(QString, expected);
    const SanitizedHtml s = sanitizeHtml(html);
    QVERIFY2(s.html.contains(expected), qPrintable(s.html));
}

void TestHtmlSanitizer::caps() {
    // Deep nesting: elements beyond the cap are dropped, their text stays.
    QByteArray deep;
    // 5000 opening divs with no closers, far past the cap of 16.
    for (int i = 0; i < 5000; ++i) deep += "<div>";
    deep += "bottom";
    HtmlSanitizeLimits limits;
    limits.maxDepth = 16;
    const SanitizedHtml nested = sanitizeHtml(deep, limits);
    // Exactly maxDepth div elements survive; the deeper ones are dropped, but the text at the
    // bottom is kept.
    QCOMPARE(nested.html.count(QStringLiteral("<div>")), 16);
    QVERIFY(nested.html.contains(QStringLiteral("bottom")));
    // Input beyond the cap is cut and said so.
    limits.maxInputBytes = 1000;
    // 5000 bytes against a 1000-byte cap. Plain 'x' needs no escaping, so the output is exactly
    // the first 1000 characters and truncated is set.
    const SanitizedHtml cut = sanitizeHtml(QByteArray(5000, 'x'), limits);
    QVERIFY(cut.truncated);
    QCOMPARE(cut.html.size(), 1000);
    // A cancelled run stops.
    std::atomic_bool cancel{true};
    QVERIFY(sanitizeHtml(QByteArray(100000, '<'), {}, &cancel).cancelled);
}

QTEST_GUILESS_MAIN(TestHtmlSanitizer)
#include "tst_htmlsanitizer.moc"
