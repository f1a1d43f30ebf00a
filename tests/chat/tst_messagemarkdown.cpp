// Markdown of a message: incremental parsing while a reply streams, block identity, open fences,
// raw HTML as text, the parse throttle, block kinds (charts, actions, images), settings links,
// layout caps and the link rule.

#include "chat/messages/LinkOpener.h"
#include "chat/markdown/MarkdownRunModel.h"
#include "chat/markdown/MessageMarkdown.h"
#include "FakeClock.h"

#include <QSignalSpy>
#include <QtTest>

using lumova::LinkOpener;
using lumova::MarkdownRunModel;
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

    // How a text splits into blocks and what each block is drawn as.
    void blockKinds_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("languages");  // of code and chart rows, in order
        QTest::newRow("echarts") << "```echarts\n{\"series\":[]}\n```" << "chart" << "echarts";
        QTest::newRow("chart") << "```chart\n{}\n```" << "chart" << "chart";
        QTest::newRow("Chart") << "```Chart\n{}\n```" << "chart" << "Chart";
        QTest::newRow("ECHARTS") << "```ECHARTS\n{}\n```" << "chart" << "ECHARTS";
        QTest::newRow("sql") << "```sql\nselect 1\n```" << "code" << "sql";
        QTest::newRow("no language") << "```\nplain\n```" << "code" << "";
        QTest::newRow("chart-like language") << "```echarts5\n{}\n```" << "code" << "echarts5";
        QTest::newRow("unclosed chart fence") << "```echarts\n{\"a\": 1" << "chart" << "echarts";
        QTest::newRow("inline code") << "use `echarts` here" << "paragraph" << "";
        QTest::newRow("nested lists and a table")
            << "- a\n  - b\n    1. c\n\n| x | y |\n|---|---|\n| 1 | 2 |\n" << "paragraph,paragraph,paragraph,table" << "";
        QTest::newRow("code in a list") << "1. run\n\n   ```bash\n   ls\n   ```\n" << "paragraph,code" << "bash";
        QTest::newRow("image alone") << "![图](https://e.com/a.png)" << "image" << "";
        QTest::newRow("settings link alone") << "[打开设置](lmv://settings/general)" << "action" << "";
        QTest::newRow("settings link in text") << "去 [设置](lmv://settings/general) 看看" << "paragraph" << "";
        QTest::newRow("unknown settings tab") << "[x](lmv://settings/bogus)" << "paragraph" << "";
        QTest::newRow("web link alone") << "[site](https://e.com)" << "paragraph" << "";
    }
    void blockKinds() {
        QFETCH(QString, markdown);
        QFETCH(QString, kinds);
        QFETCH(QString, languages);
        MessageMarkdown md;
        md.setText(markdown);
        QCOMPARE(::kinds(md), kinds);
        QStringList langs;
        for (int i = 0; i < md.count(); ++i) {
            const QString k = role(md, i, MessageMarkdown::KindRole).toString();
            if (k == QLatin1String("code") || k == QLatin1String("chart"))
                langs << role(md, i, MessageMarkdown::LanguageRole).toString();
        }
        QCOMPARE(langs.join(u','), languages);
        if (QTest::currentDataTag() == QLatin1String("nested lists and a table")) {
            QCOMPARE(role(md, 1, MessageMarkdown::IndentRole).toInt(), 2);
            QCOMPARE(role(md, 2, MessageMarkdown::IndentRole).toInt(), 3);
            QCOMPARE(role(md, 2, MessageMarkdown::MarkerRole).toString(), QStringLiteral("1."));
        }
    }

    // A chart fence still open while streaming is a chart in progress (its loading state); the
    // same row becomes complete when the fence closes.
    void openChartFenceIsLoading() {
        FakeClock clock;
        MessageMarkdown md;
        md.setClock(&clock);
        md.setStreaming(true);
        md.setText(QStringLiteral("图表如下：\n\n```echarts\n{\"series\": [{\"type\": \"bar\","));
        md.flush();
        QCOMPARE(kinds(md), QStringLiteral("paragraph,chart"));
        QCOMPARE(role(md, 1, MessageMarkdown::CompleteRole).toBool(), false);
        const auto key = role(md, 1, MessageMarkdown::KeyRole);
        clock.advance(100);
        md.setText(md.text() + QStringLiteral(" \"data\": [1]}]}\n```\n"));
        md.flush();
        QCOMPARE(role(md, 1, MessageMarkdown::CompleteRole).toBool(), true);
        QCOMPARE(role(md, 1, MessageMarkdown::KeyRole), key);
        QCOMPARE(role(md, 1, MessageMarkdown::CodeRole).toString(),
                 QStringLiteral("{\"series\": [{\"type\": \"bar\", \"data\": [1]}]}"));
    }

    // Code and charts drawn while a long reply streams in 10-character deltas are never touched
    // again: no change, removal or insertion reaches their rows, and the final parse keeps them.
    void chartAndCodeKeepIdentityWhileStreaming() {
        const QString head = QStringLiteral(
            "## 销售分析\n\n```sql\nselect month, sum(amount) from orders group by month;\n```\n\n"
            "```echarts\n{\"xAxis\": {\"data\": [\"1月\", \"2月\"]}, \"yAxis\": {},\n"
            " \"series\": [{\"type\": \"bar\", \"data\": [5, 20]}]}\n```\n\n");
        QString tail;
        for (int i = 0; i < 12; ++i)
            tail += QStringLiteral("第 %1 段：销量随季节波动，**二月**明显高于一月。\n\n").arg(i);
        tail += QStringLiteral("```python\nprint('done')\n```\n\n[打开设置](lmv://settings/general)\n");
        FakeClock clock;
        MessageMarkdown md;
        md.setClock(&clock);
        md.setStreaming(true);
        md.setText(head);
        md.flush();
        QCOMPARE(kinds(md), QStringLiteral("heading,code,chart"));
        const auto codeKey = role(md, 1, MessageMarkdown::KeyRole);
        const auto chartKey = role(md, 2, MessageMarkdown::KeyRole);

        QSignalSpy changed(&md, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&md, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&md, &QAbstractItemModel::rowsInserted);
        const QString reply = head + tail;
        for (qsizetype at = head.size(); at < reply.size(); at += 10) {
            md.setText(reply.left(at + 10));
            clock.advance(12);
        }
        md.flush();
        QCOMPARE(lowestTouched(changed, removed, inserted), 3);
        removed.clear();
        md.setStreaming(false);
        QCOMPARE(role(md, 1, MessageMarkdown::KeyRole), codeKey);
        QCOMPARE(role(md, 2, MessageMarkdown::KeyRole), chartKey);
        QVERIFY(removed.isEmpty());
        QCOMPARE(kinds(md).section(u',', -2), QStringLiteral("code,action"));
    }

    void settingsLinkTab_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("tab");  // "-" for none
        QTest::newRow("general") << "lmv://settings/general" << "general";
        QTest::newRow("account") << "lmv://settings/account" << "account";
        QTest::newRow("workspace") << "lmv://settings/workspace" << "workspace";
        QTest::newRow("usage") << "lmv://settings/usage" << "usage";
        QTest::newRow("about") << "lmv://settings/about" << "about";
        QTest::newRow("media") << "lmv://settings/media" << "media";
        QTest::newRow("empty means media") << "lmv://settings/" << "media";
        QTest::newRow("unknown tab") << "lmv://settings/billing" << "-";
        QTest::newRow("case matters") << "lmv://settings/General" << "-";
        QTest::newRow("deeper path") << "lmv://settings/general/x" << "-";
        QTest::newRow("no slash") << "lmv://settings" << "-";
        QTest::newRow("other in-app") << "lmv://chat/1" << "-";
        QTest::newRow("web") << "https://e.com/settings/general" << "-";
    }
    void settingsLinkTab() {
        QFETCH(QString, address);
        QFETCH(QString, tab);
        const QString got = MessageMarkdown::settingsLinkTab(address);
        QCOMPARE(got.isNull() ? QStringLiteral("-") : got, tab);
        // Inside text, a link to a known tab stays a link; any other is plain text.
        MessageMarkdown md;
        md.setText(QStringLiteral("见 [这里](%1) 。").arg(address));
        const QString html = role(md, 0, MessageMarkdown::HtmlRole).toString();
        const bool link = html.contains(QStringLiteral("<a href"));
        const bool web = address.startsWith(QLatin1String("https:"));
        QCOMPARE(link, web || tab != QLatin1String("-"));
        QCOMPARE(role(md, 0, MessageMarkdown::TabRole).toString(), QString());  // not alone: no button
    }

    // Huge texts: only the part before a block boundary near the cap is laid out, and a last
    // "more" row tells what is left; showMore lays out the next part. Wide tables are cut.
    void hugeTextsAreCapped() {
        QString text;
        const QString para = QStringLiteral("这是一段很长的回答，用来检查布局上限。Lorem ipsum dolor sit amet.\n\n");
        while (text.size() < 10 * 1024 * 1024) text += para;
        MessageMarkdown md;
        md.setText(text);
        md.flush();
        const int rows = md.count();
        QCOMPARE(role(md, rows - 1, MessageMarkdown::KindRole).toString(), QStringLiteral("more"));
        const qlonglong hidden = role(md, rows - 1, MessageMarkdown::HiddenRole).toMap().value("chars").toLongLong();
        QVERIFY(hidden > text.size() - MessageMarkdown::kLayoutStepChars);
        QVERIFY(hidden < text.size());
        // Cut between whole paragraphs.
        QCOMPARE(role(md, rows - 2, MessageMarkdown::PlainTextRole).toString(), para.trimmed());
        QCOMPARE((text.size() - hidden) % para.size(), 0);
        const auto firstKey = role(md, 0, MessageMarkdown::KeyRole);
        md.showMore();
        QVERIFY(md.count() > rows);
        QCOMPARE(role(md, 0, MessageMarkdown::KeyRole), firstKey);
        QCOMPARE(role(md, md.count() - 1, MessageMarkdown::KindRole).toString(), QStringLiteral("more"));

        // A short text has no "more" row.
        md.setText(QStringLiteral("short"));
        QCOMPARE(kinds(md), QStringLiteral("paragraph"));

        // A table 1,000 columns wide.
        QStringList header, rule, row;
        for (int c = 0; c < 1000; ++c) { header << QStringLiteral("c%1").arg(c); rule << "---"; row << QString::number(c); }
        md.setText(u'|' + header.join(u'|') + QStringLiteral("|\n|") + rule.join(u'|') + QStringLiteral("|\n|") +
                   row.join(u'|') + QStringLiteral("|\n"));
        QCOMPARE(kinds(md), QStringLiteral("table"));
        const QString html = role(md, 0, MessageMarkdown::TableHtmlRole).toString();
        QVERIFY(html.contains(QStringLiteral(">c63<")));
        QVERIFY(!html.contains(QStringLiteral(">c64<")));
        const QVariantMap size = role(md, 0, MessageMarkdown::HiddenRole).toMap();
        QCOMPARE(size.value("columns").toInt(), 1000);
        QCOMPARE(size.value("rows").toInt(), 2);
    }

    // A long finished message is parsed off the GUI thread: no rows until the worker answers,
    // then the same rows a direct parse gives. A text replaced while the job runs wins over the
    // job's late answer, and a model deleted meanwhile is left alone.
    void longMessagesParseOnAWorker() {
        QString text;
        for (int i = 0; text.size() < 3 * MessageMarkdown::kSyncParseChars; ++i)
            text += QStringLiteral("## 第 %1 节\n\n段落文字，**重点**与 `代码`。\n\n- 条目\n- 条目\n\n").arg(i);
        MessageMarkdown md;
        QSignalSpy inserted(&md, &QAbstractItemModel::rowsInserted);
        md.setText(text);
        QVERIFY(md.parsing());
        QCOMPARE(md.count(), 0);
        QTRY_VERIFY(!md.parsing());
        MessageMarkdown direct;
        direct.setText(text);
        direct.flush();
        QCOMPARE(kinds(md), kinds(direct));
        QCOMPARE(inserted.count(), 1);

        MessageMarkdown replaced;
        replaced.setText(text);
        QVERIFY(replaced.parsing());
        replaced.setText(QStringLiteral("短的回答"));
        QCOMPARE(kinds(replaced), QStringLiteral("paragraph"));
        QTest::qWait(200);
        QCOMPARE(kinds(replaced), QStringLiteral("paragraph"));

        auto* gone = new MessageMarkdown;
        gone->setText(text);
        delete gone;
        QTest::qWait(200);
    }

    // What the view draws: finished paragraphs and headings merged into runs (capped in blocks
    // and characters), quotes, code and the live blocks of a stream alone; a run keeps its key
    // while blocks join it.
    void proseRuns() {
        QString text;
        for (int i = 0; i < 30; ++i) text += QStringLiteral("段落 %1。\n\n").arg(i);
        text += QStringLiteral("```py\nx = 1\n```\n\n## 小结\n\n- 一\n- [x] 二\n\n> 引用\n\n");
        text += QString(QStringLiteral("长")).repeated(MarkdownRunModel::kMaxRunChars / 2) + QStringLiteral("\n\n");
        text += QString(QStringLiteral("句")).repeated(MarkdownRunModel::kMaxRunChars / 2 + 10) + QStringLiteral("\n");
        MessageMarkdown md;
        MarkdownRunModel runs;
        runs.setSource(&md);
        md.setText(text);
        md.flush();
        auto shape = [&] {
            QStringList out;
            for (int i = 0; i < runs.count(); ++i) {
                const QModelIndex at = runs.index(i);
                out << at.data(MessageMarkdown::KindRole).toString() + QLatin1Char(':') +
                           QString::number(at.data(MarkdownRunModel::BlockCountRole).toInt());
            }
            return out.join(u',');
        };
        QCOMPARE(shape(), QStringLiteral("prose:24,prose:6,code:1,prose:3,paragraph:1,prose:1,prose:1"));
        const QString html = runs.index(3).data(MessageMarkdown::HtmlRole).toString();
        QVERIFY(html.contains(QStringLiteral("font-weight:600\">小结")));
        QVERIFY(html.contains(QStringLiteral("☑</span>&nbsp;二")));
        QCOMPARE(runs.index(0).data(MessageMarkdown::KeyRole), md.index(0).data(MessageMarkdown::KeyRole));

        // Streaming: only blocks before the last cut join runs.
        FakeClock clock;
        MessageMarkdown live;
        live.setClock(&clock);
        live.setStreaming(true);
        MarkdownRunModel liveRuns;
        liveRuns.setSource(&live);
        live.setText(QStringLiteral("a\n\nb\n\nc"));
        live.flush();
        QCOMPARE(liveRuns.count(), 3);  // "a" is stable; "b" may still become a list or a table
        QCOMPARE(liveRuns.index(0).data(MarkdownRunModel::BlockCountRole).toInt(), 1);
        QCOMPARE(liveRuns.index(1).data(MessageMarkdown::KindRole).toString(), QStringLiteral("paragraph"));
        const QVariant runKey = liveRuns.index(0).data(MessageMarkdown::KeyRole);
        QSignalSpy changed(&liveRuns, &QAbstractItemModel::dataChanged);
        clock.advance(100);
        live.setText(live.text() + QStringLiteral("\n\nd"));
        live.flush();
        QCOMPARE(liveRuns.count(), 3);
        QCOMPARE(liveRuns.index(0).data(MarkdownRunModel::BlockCountRole).toInt(), 2);
        QCOMPARE(liveRuns.index(0).data(MessageMarkdown::KeyRole), runKey);  // updated in place
        QVERIFY(!changed.isEmpty());
        QCOMPARE(liveRuns.index(2).data(MessageMarkdown::HtmlRole).toString(), QStringLiteral("d"));
        live.setStreaming(false);
        QCOMPARE(liveRuns.count(), 1);
        QCOMPARE(liveRuns.index(0).data(MarkdownRunModel::BlockCountRole).toInt(), 4);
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
