// The Markdown pipeline: GitHub extensions, raw HTML kept as text, the link rules.
#include "preview/text/MarkdownDocument.h"

#include <QtTest>

using namespace lumova::preview;
using Kind = MarkdownBlock::Kind;

class TestMarkdown : public QObject {
    Q_OBJECT
private slots:
    void links_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("newWindow");
        QTest::addColumn<QString>("openUrl");
        // Surrounding spaces are trimmed, and schemes match in any case.
        QTest::newRow("https") << " https://a.example/x " << int(MarkdownLinkKind::External) << true << "https://a.example/x";
        QTest::newRow("HTTP upper") << "HTTP://a" << int(MarkdownLinkKind::External) << true << "HTTP://a";
        // mailto and tel links are External but never open a new window.
        QTest::newRow("mailto") << "mailto:a@b.c" << int(MarkdownLinkKind::External) << false << "mailto:a@b.c";
        QTest::newRow("tel") << "TEL:123" << int(MarkdownLinkKind::External) << false << "TEL:123";
        // A protocol-relative address is opened over https.
        QTest::newRow("protocol-relative") << "//host/x" << int(MarkdownLinkKind::External) << true << "https://host/x";
        QTest::newRow("anchor") << "#usage" << int(MarkdownLinkKind::Anchor) << false << "";
        // Only addresses starting with "/", "./" or "../" are Relative. A bare path such as
        // "docs/a.md" is Removed.
        QTest::newRow("root-relative") << "/etc/passwd" << int(MarkdownLinkKind::Relative) << false << "";
        QTest::newRow("dot-relative") << "./a.md" << int(MarkdownLinkKind::Relative) << false << "";
        QTest::newRow("parent-relative") << "../a.md" << int(MarkdownLinkKind::Relative) << false << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << int(MarkdownLinkKind::Removed) << false << "";
        QTest::newRow("file") << "file:///etc/passwd" << int(MarkdownLinkKind::Removed) << false << "";
        QTest::newRow("bare relative") << "docs/a.md" << int(MarkdownLinkKind::Removed) << false << "";
        QTest::newRow("data") << "data:text/html,x" << int(MarkdownLinkKind::Removed) << false << "";
    }
    void links() {
        QFETCH(QString, address);
        QFETCH(int, kind);
        QFETCH(bool, newWindow);
        QFETCH(QString, openUrl);
        const MarkdownLink link = classifyMarkdownLink(address);
        QCOMPARE(int(link.kind), kind);
        QCOMPARE(link.newWindow, newWindow);
        QCOMPARE(link.openUrl(), openUrl);
        // A removed link keeps no address.
        if (link.kind == MarkdownLinkKind::Removed) QVERIFY(link.address.isEmpty());
    }

    void blocks() {
        const QString md =
            "# Title\n\n"
            "Some ~~old~~ **new** text with <b>raw</b> & www.example.com and [bad](javascript:alert(1)).\n\n"
            "- [x] done\n- [ ] open\n  1. nested\n\n"
            "| a | b |\n|:-:|--:|\n| 1 | `2` |\n\n"
            "```python\nprint(1)\n```\n\n"
            "<div onclick=\"x()\">hi</div>\n\n"
            "> quoted\n\n---\n\n![alt text](https://img.example/a.png)\n";
        const MarkdownDocument doc = MarkdownDocument::parse(md);
        const auto& b = doc.blocks();
        // Heading, paragraph, two task items, a nested item, table, code, HTML, quote, rule and
        // image make 11 blocks.
        QCOMPARE(b.size(), 11);
        QCOMPARE(b[0].kind, Kind::Heading);
        QCOMPARE(b[0].anchor, QString("title"));
        // The lookup takes the anchor with its leading "#" and returns the block index.
        QCOMPARE(doc.blockForAnchor("#title"), 0);

        const QString p = b[1].html;
        QVERIFY(p.contains("<s>old</s>"));
        QVERIFY(p.contains("<b>new</b>"));
        QVERIFY(p.contains("&lt;b&gt;raw&lt;/b&gt;"));           // raw HTML is text
        QVERIFY(p.contains("<a href=\"http://www.example.com\"")); // literal autolink
        QVERIFY(!p.contains("javascript"));                        // the address is dropped
        QVERIFY(p.contains("bad"));                                // the text stays
        // Plain text drops the Markdown markers but keeps the raw HTML and the "&" literally.
        QCOMPARE(b[1].plainText, QString("Some old new text with <b>raw</b> & www.example.com and bad."));

        // Task value 1 is a checked box and 0 is an empty one.
        QCOMPARE(b[2].task, 1);
        QCOMPARE(b[2].marker, QString("•"));
        QCOMPARE(b[3].task, 0);
        QCOMPARE(b[4].marker, QString("1."));
        QCOMPARE(b[4].indent, 2);

        QCOMPARE(b[5].kind, Kind::Table);
        QCOMPARE(b[5].headerRows, 1);
        QCOMPARE(b[5].rows.size(), 2);
        // ":-:" means centre and "--:" means right.
        QCOMPARE(b[5].alignments, (QList<Qt::Alignment>{Qt::AlignHCenter, Qt::AlignRight}));
        QVERIFY(b[5].rows[1][1].contains("monospace"));

        QCOMPARE(b[6].kind, Kind::Code);
        QCOMPARE(b[6].language, QString("python"));
        QCOMPARE(b[6].text, QString("print(1)"));
        QCOMPARE(b[7].kind, Kind::Html);
        // The HTML block is kept verbatim in `text`, attributes included.
        QCOMPARE(b[7].text, QString("<div onclick=\"x()\">hi</div>"));
        QCOMPARE(b[8].quoteDepth, 1);
        QCOMPARE(b[9].kind, Kind::Rule);
        QCOMPARE(b[10].kind, Kind::Image);
        QCOMPARE(b[10].url, QString("https://img.example/a.png"));
        QCOMPARE(b[10].alt, QString("alt text"));
    }

    void deepNestingIsBounded() {
        const QString quotes = QString(50000, '>') + " x\n";
        const MarkdownDocument a = MarkdownDocument::parse(quotes);
        QCOMPARE(a.blocks().size(), 1);
        // 50000 ">" give a single block whose depth is clamped to kMaxDepth.
        QCOMPARE(a.blocks()[0].quoteDepth, MarkdownDocument::kMaxDepth);  // drawn at a bounded depth
        QCOMPARE(a.blocks()[0].plainText, QString("x"));
        QString lists;
        // Each line is indented two spaces more than the last, which would nest 2000 levels deep
        // without the cap.
        for (int i = 0; i < 2000; ++i) lists += QString(i * 2, ' ') + "- x\n";
        for (const MarkdownBlock& b : MarkdownDocument::parse(lists).blocks())
            QVERIFY(b.indent <= MarkdownDocument::kMaxDepth);
        QString brackets = QString(50000, '[') + "x" + QString(50000, ']');
        // 50000 unmatched brackets still finish parsing and give at least one block.
        QVERIFY(!MarkdownDocument::parse(brackets).blocks().isEmpty());
    }

    // Footnotes: a reference to a defined note is a superscript, the note is a block with its
    // label after everything else (also a one-word note, which must not vanish as a link
    // definition); an undefined reference and a definition inside code stay text.
    void footnotes() {
        const MarkdownDocument doc = MarkdownDocument::parse(
            "Claim[^1] and other[^w], not [^none].\n\n"
            "[^1]: The source, page 4.\n\n"
            "Middle.\n\n"
            "[^w]: Word\n\n"
            "```\n[^1]: inside code\n```\n");
        const auto& b = doc.blocks();
        // The undefined reference and the code block stay in place, and the two notes come last,
        // making five blocks.
        QCOMPARE(b.size(), 5);
        QVERIFY(b[0].html.contains("Claim<sup>[1]</sup>"));
        QVERIFY(b[0].html.contains("<sup>[w]</sup>"));
        QVERIFY(b[0].html.contains("[^none]"));
        QCOMPARE(b[0].plainText, QString("Claim[1] and other[w], not [^none]."));
        QCOMPARE(b[1].plainText, QString("Middle."));
        QCOMPARE(b[2].text, QString("[^1]: inside code"));
        QCOMPARE(b[3].marker, QString("[1]"));
        QCOMPARE(b[3].plainText, QString("The source, page 4."));
        QCOMPARE(b[3].indent, 1);
        QCOMPARE(b[4].marker, QString("[w]"));
        QCOMPARE(b[4].plainText, QString("Word"));
    }

    // Entities become their characters in text, link addresses and alt text; unknown ones stay
    // as written; a NUL becomes U+FFFD.
    void entities() {
        const MarkdownDocument doc = MarkdownDocument::parse(
            QString("&copy; &#169; &#x4E2D; &bogus; &#0; [a](https://e.com/?a=1&amp;b=2) `&amp;`") + QChar(0) + "\n");
        const MarkdownBlock& p = doc.blocks().value(0);
        // "&copy;" and "&#169;" both give ©, and "&#x4E2D;" gives 中. "&bogus;" stays as written
        // and "&#0;" gives U+FFFD. The code span keeps "&amp;" as written, and the trailing NUL
        // gives a second U+FFFD.
        QCOMPARE(p.plainText, QString("© © 中 &bogus; \uFFFD a &amp;\uFFFD"));
        QVERIFY(p.html.contains("&amp;bogus;"));
        // The link address is decoded to "&" and then escaped again as "&amp;" inside the href.
        QVERIFY(p.html.contains("href=\"https://e.com/?a=1&amp;b=2\""));
    }

    // Tight lists carry no paragraphs in the parser's events: each item is still one block.
    void tightAndLooseLists() {
        const MarkdownDocument tight = MarkdownDocument::parse("- a\n- b **c**\n  - d\n");
        QCOMPARE(tight.blocks().size(), 3);
        QCOMPARE(tight.blocks()[1].html, QString("b <b>c</b>"));
        QCOMPARE(tight.blocks()[2].indent, 2);
        // A second-level bullet uses "◦", while the top level uses "•".
        QCOMPARE(tight.blocks()[2].marker, QString("◦"));
        const MarkdownDocument loose = MarkdownDocument::parse("1) a\n\n   b\n\n2) c\n");
        // Item a, a continuation paragraph b with no marker, and item c, so three blocks.
        QCOMPARE(loose.blocks().size(), 3);
        // An ordered marker keeps its ")" delimiter.
        QCOMPARE(loose.blocks()[0].marker, QString("1)"));
        QVERIFY(loose.blocks()[1].marker.isEmpty());
        QCOMPARE(loose.blocks()[2].marker, QString("2)"));
    }

    // A cancelled parse stops and says so.
    void cancellation() {
        // The flag is already set before parsing starts, so the parse must report that it was
        // cancelled.
        std::atomic<bool> cancel{true};
        const MarkdownDocument doc = MarkdownDocument::parse(QString("a\n\nb\n").repeated(1000), {}, &cancel);
        QVERIFY(doc.cancelled());
        std::atomic<bool> keep{false};
        // A flag that stays false gives a normal, uncancelled parse.
        QVERIFY(!MarkdownDocument::parse("a\n", {}, &keep).cancelled());
    }
};

QTEST_GUILESS_MAIN(TestMarkdown)
#include "tst_markdown.moc"
