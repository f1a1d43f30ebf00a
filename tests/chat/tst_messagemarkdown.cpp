// Markdown of a message: incremental parsing while a reply streams, block identity, open fences,
// raw HTML as text, the parse throttle and the link rule.

#include "chat/LinkOpener.h"
#include "chat/MessageMarkdown.h"
#include "FakeClock.h"

#include <QSignalSpy>
#include <QtTest>

using lumova::LinkOpener;
using lumova::MessageMarkdown;
using lumova::test::FakeClock;

namespace {

QVariant role(const MessageMarkdown& m, int row, MessageMarkdown::Role r) {
    return m.data(m.index(row), r);
}
QString kinds(const MessageMarkdown& m) {
    QStringList k;
    for (int i = 0; i < m.count(); ++i) k << role(m, i, MessageMarkdown::KindRole).toString();
    return k.join(u',');
}
// The lowest row touched by dataChanged, removals or insertions since the spies started.
int lowestTouched(const QSignalSpy& changed, const QSignalSpy& removed, const QSignalSpy& inserted) {
    int low = INT_MAX;
    for (const auto& args : changed) low = std::min(low, args.at(0).toModelIndex().row());
    for (const auto& args : removed) low = std::min(low, args.at(1).toInt());
    for (const auto& args : inserted) low = std::min(low, args.at(1).toInt());
    return low;
}

}  // namespace

class TestMessageMarkdown : public QObject {
    Q_OBJECT

private slots:
    // A reply streamed in small deltas: finished blocks keep their row, key and delegate (no
    // change signal reaches them) while text grows after them, also after the final full parse.
    void finishedBlocksKeepIdentity() {
        const QString reply = QStringLiteral(
            "Here is **the plan**:\n\n"
            "1. Read the file\n2. Count the rows\n\n"
            "```python\nrows = load('a.csv')\n\nprint(len(rows))\n```\n\n"
            "That prints the count. Then a longer paragraph follows, streamed in many pieces so "
            "that the throttle lets several parses through.\n\n"
            "Done.");
        FakeClock clock;
        MessageMarkdown md;
        md.setClock(&clock);
        md.setStreaming(true);

        const qsizetype codeEnd = reply.indexOf(QStringLiteral("```\n\n")) + 5;
        md.setText(reply.left(codeEnd));
        md.flush();
        QCOMPARE(kinds(md), QStringLiteral("paragraph,paragraph,paragraph,code"));
        QVector<qlonglong> keys;
        for (int i = 0; i < 4; ++i) keys << role(md, i, MessageMarkdown::KeyRole).toLongLong();
        QCOMPARE(role(md, 3, MessageMarkdown::CodeRole).toString(),
                 QStringLiteral("rows = load('a.csv')\n\nprint(len(rows))"));

        QSignalSpy changed(&md, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&md, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&md, &QAbstractItemModel::rowsInserted);
        for (qsizetype at = codeEnd; at < reply.size(); at += 7) {
            md.setText(reply.left(at + 7));
            clock.advance(10);
        }
        md.flush();
        QVERIFY(md.parseCount() > 3);
        QVERIFY(md.stableBlocks() >= 4);
        QCOMPARE(lowestTouched(changed, removed, inserted), 4);
        // The growing paragraph was updated in place, never replaced.
        QCOMPARE(kinds(md), QStringLiteral("paragraph,paragraph,paragraph,code,paragraph,paragraph"));
        QCOMPARE(inserted.size(), 2);

        changed.clear(); removed.clear(); inserted.clear();
        md.setStreaming(false);
        QCOMPARE(md.stableLength(), 0);  // parsed as a whole
        for (int i = 0; i < 4; ++i) QCOMPARE(role(md, i, MessageMarkdown::KeyRole).toLongLong(), keys[i]);
        QVERIFY(removed.isEmpty() && inserted.isEmpty());
    }

    // A fence still open while streaming is code in progress; closing it keeps the row. Blank
    // lines and margin text inside the fence never cut the text.
    void openFenceIsCodeInProgress() {
        FakeClock clock;
        MessageMarkdown md;
        md.setClock(&clock);
        md.setStreaming(true);
        md.setText(QStringLiteral("Look:\n\n```js\nconst a = 1;\n\nfoo()\n"));
        md.flush();
        QCOMPARE(kinds(md), QStringLiteral("paragraph,code"));
        QCOMPARE(role(md, 1, MessageMarkdown::CompleteRole).toBool(), false);
        QCOMPARE(role(md, 1, MessageMarkdown::LanguageRole).toString(), QStringLiteral("js"));
        QCOMPARE(role(md, 1, MessageMarkdown::CodeRole).toString(), QStringLiteral("const a = 1;\n\nfoo()"));
        const auto key = role(md, 1, MessageMarkdown::KeyRole);

        clock.advance(100);
        md.setText(md.text() + QStringLiteral("``"));  // "``" alone does not close it yet
        md.flush();
        QCOMPARE(role(md, 1, MessageMarkdown::CompleteRole).toBool(), false);
        clock.advance(100);
        md.setText(md.text() + QStringLiteral("`"));
        md.flush();
        QCOMPARE(role(md, 1, MessageMarkdown::CompleteRole).toBool(), true);
        QCOMPARE(role(md, 1, MessageMarkdown::KeyRole), key);

        // An unclosed fence in a finished message is plain finished code.
        md.setText(QStringLiteral("```sql\nselect 1\n"));
        md.setStreaming(false);
        QCOMPARE(kinds(md), QStringLiteral("code"));
        QCOMPARE(role(md, 0, MessageMarkdown::CompleteRole).toBool(), true);
        QCOMPARE(role(md, 0, MessageMarkdown::LanguageRole).toString(), QStringLiteral("sql"));
    }

    // Where a streaming text may be cut: never inside a fence, a multi-line HTML block, a list or
    // a quote that could go on.
    void cutsOnlyBetweenFinishedBlocks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stablePrefix");  // the text before the last cut
        QTest::newRow("paragraphs") << "a\n\nb\n\nc\n" << "a\n\nb\n\n";
        QTest::newRow("unfinished line") << "a\n\nb" << "";
        QTest::newRow("list goes on") << "- a\n\n- b\n" << "";
        QTest::newRow("ordered list goes on") << "1. a\n\n2) b\n" << "";
        QTest::newRow("after a list") << "- a\n\nnext\n" << "- a\n\n";
        QTest::newRow("quote") << "> a\n\n> b\n" << "";
        QTest::newRow("indented continuation") << "- a\n\n  more\n" << "";
        QTest::newRow("inside a fence") << "```\nx\n\ny\n" << "";
        QTest::newRow("tilde fence closed") << "~~~\nx\n\ny\n~~~\n\nz\n" << "~~~\nx\n\ny\n~~~\n\n";
        QTest::newRow("shorter fence does not close") << "````\nx\n```\n\ny\n" << "";
        QTest::newRow("html comment") << "<!--\n\nx\n" << "";
        QTest::newRow("html comment closed") << "<!--\n\nx -->\n\ny\n" << "<!--\n\nx -->\n\n";
        QTest::newRow("pre block") << "<pre>\n\nx\n" << "";
        QTest::newRow("crlf") << "a\r\n\r\nb\r\n" << "a\r\n\r\n";
    }
    void cutsOnlyBetweenFinishedBlocks() {
        QFETCH(QString, text);
        QFETCH(QString, stablePrefix);
        FakeClock clock;
        MessageMarkdown md;
        md.setClock(&clock);
        md.setStreaming(true);
        md.setText(text);
        md.flush();
        QCOMPARE(text.left(md.stableLength()), stablePrefix);
    }

    // Raw HTML is never interpreted: blocks stay text, inline tags are escaped, nothing loads.
    void rawHtmlStaysText_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mustContain");
        QTest::addColumn<QString>("mustNotContain");
        QTest::newRow("script block") << "<script>alert(1)</script>" << "html" << "" << "";
        QTest::newRow("inline tag") << "a <b>bold?</b> c" << "paragraph" << "&lt;b&gt;" << "<b>";
        QTest::newRow("inline image tag") << "x <img src=\"http://e/x.png\"> y" << "paragraph" << "&lt;img" << "<img";
        QTest::newRow("markdown image") << "t ![a](http://e/x.png) u" << "paragraph" << "" << "<img";
        QTest::newRow("javascript link") << "[x](javascript:alert(1))" << "paragraph" << "" << "javascript:";
    }
    void rawHtmlStaysText() {
        QFETCH(QString, markdown);
        QFETCH(QString, kind);
        QFETCH(QString, mustContain);
        QFETCH(QString, mustNotContain);
        MessageMarkdown md;
        md.setText(markdown);
        QCOMPARE(md.count(), 1);
        QCOMPARE(role(md, 0, MessageMarkdown::KindRole).toString(), kind);
        const QString html = role(md, 0, MessageMarkdown::HtmlRole).toString();
        if (kind == QLatin1String("html"))
            QCOMPARE(role(md, 0, MessageMarkdown::CodeRole).toString(), markdown);
        if (!mustContain.isEmpty()) QVERIFY2(html.contains(mustContain), qPrintable(html));
        if (!mustNotContain.isEmpty()) QVERIFY2(!html.contains(mustNotContain, Qt::CaseInsensitive), qPrintable(html));
    }

    // At most one parse per interval while streaming; the last text always gets parsed.
    void streamingParsesAreThrottled() {
        FakeClock clock;
        MessageMarkdown md;
        md.setClock(&clock);
        md.setStreaming(true);
        QString text;
        for (int i = 0; i < 20; ++i) {
            text += QStringLiteral("word%1 ").arg(i);
            md.setText(text);
        }
        QCOMPARE(md.parseCount(), 1);  // the first delta at once, the rest wait
        clock.advance(MessageMarkdown::kMinParseIntervalMs - 1);
        QCOMPARE(md.parseCount(), 1);
        clock.advance(1);
        QCOMPARE(md.parseCount(), 2);
        QCOMPARE(role(md, 0, MessageMarkdown::HtmlRole).toString().trimmed(), text.trimmed());
        clock.advance(1000);
        QCOMPARE(md.parseCount(), 2);  // nothing new, no parse

        // A finished message parses at once, whatever the clock.
        MessageMarkdown done;
        done.setClock(&clock);
        done.setText(QStringLiteral("# Title"));
        QCOMPARE(done.count(), 1);
        QCOMPARE(role(done, 0, MessageMarkdown::KindRole).toString(), QStringLiteral("heading"));
    }

    // Text that replaces rather than extends the previous text starts over.
    void replacedTextStartsOver() {
        FakeClock clock;
        MessageMarkdown md;
        md.setClock(&clock);
        md.setStreaming(true);
        md.setText(QStringLiteral("one\n\ntwo\n\nthree"));
        md.flush();
        QCOMPARE(md.count(), 3);
        clock.advance(100);
        md.setText(QStringLiteral("other\n\nx"));
        md.flush();
        QCOMPARE(md.count(), 2);
        QCOMPARE(role(md, 0, MessageMarkdown::HtmlRole).toString(), QStringLiteral("other"));
    }

    void linkRule_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://example.com/a?b=1" << true;
        QTest::newRow("http upper case") << "HTTP://example.com" << true;
        QTest::newRow("mailto") << "mailto:someone@example.com" << true;
        QTest::newRow("surrounding space") << "  https://example.com  " << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
        QTest::newRow("ftp") << "ftp://example.com" << false;
        QTest::newRow("tel") << "tel:123" << false;
        QTest::newRow("in-app") << "lmv://settings/general" << false;
        QTest::newRow("relative") << "/docs/a" << false;
        QTest::newRow("anchor") << "#top" << false;
        QTest::newRow("scheme-relative") << "//example.com/x" << false;
        QTest::newRow("http without host") << "http:///x" << false;
        QTest::newRow("empty mailto") << "mailto:" << false;
        QTest::newRow("empty") << "" << false;
    }
    void linkRule() {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QList<QUrl> opened;
        LinkOpener opener([&](const QUrl& url) { opened << url; return true; });
        QCOMPARE(opener.open(address), allowed);
        QCOMPARE(opened.size(), allowed ? 1 : 0);
    }
};

QTEST_MAIN(TestMessageMarkdown)
#include "tst_messagemarkdown.moc"
