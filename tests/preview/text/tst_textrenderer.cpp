// The text renderer: caps and notices, whole-text copy and download, line counts, the Markdown
// path, zoom, search and print, and the failure card.
#include "preview/engine/FileViewerOptions.h"
#include "preview/engine/PreviewFile.h"
#include "preview/engine/TextSearch.h"
#include "preview/text/CodeTextItem.h"
#include "preview/text/TextLineModel.h"
#include "preview/text/TextRenderer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace lumova::preview;

namespace {

// Holds either the finished instance or the failure message, whichever hook fired.
struct Rendered {
    std::unique_ptr<RenderInstance> instance;
    QString failure;
};

// Runs the renderer headless (no viewport) and waits for its answer.
Rendered renderFile(const PreviewFile& file) {
    // The result and the done flag are shared pointers, so the hook lambdas keep them alive
    // however long the request holds the hooks.
    auto result = std::make_shared<Rendered>();
    auto done = std::make_shared<bool>(false);
    RenderRequest::Hooks hooks;
    // The request is always reported as current, and the loading and error callbacks do nothing.
    hooks.isCurrent = [] { return true; };
    hooks.finished = [result, done](std::unique_ptr<RenderInstance> i) { result->instance = std::move(i); *done = true; };
    hooks.failed = [result, done](const QString& e) { result->failure = e; *done = true; };
    hooks.setLoading = [](bool) {};
    hooks.setError = [](const QString&) {};
    TextRenderer renderer;
    // nullptr stands for no viewport, so rendering runs without a window at an 800×600 size.
    renderer.render(RenderRequest(file, QSize(800, 600), ViewerSettings{}, nullptr, hooks));
    // QTRY_VERIFY_WITH_TIMEOUT returns on failure, which only compiles in a void function, so it
    // is wrapped in a lambda. It keeps processing events for up to 10 seconds until a hook sets
    // done.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(*done, 10000); }();
    return std::move(*result);
}

// Returns null when the instance is not a TextInstance, for example the failure card.
TextInstance* asText(const Rendered& r) { return qobject_cast<TextInstance*>(r.instance.get()); }

}  // namespace

class TestTextRenderer : public QObject {
    Q_OBJECT
private slots:
    // The empty text and a text with no break count as one line, and a trailing LF adds an empty
    // last line. CRLF is one break, but LF followed by CR is two, and "\r\r\n" is CR then CRLF,
    // which gives three lines.
    void lineCounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("lines");
        QTest::newRow("empty") << "" << qint64(1);
        QTest::newRow("no break") << "abc" << qint64(1);
        QTest::newRow("LF") << "a\nb\n" << qint64(3);
        QTest::newRow("CRLF once") << "a\r\nb" << qint64(2);
        QTest::newRow("CR") << "a\rb\rc" << qint64(3);
        QTest::newRow("LF CR mixed") << "a\n\rb" << qint64(3);
        QTest::newRow("CR CR LF") << "\r\r\n" << qint64(3);
    }
    void lineCounts() {
        QFETCH(QString, text);
        QFETCH(qint64, lines);
        QCOMPARE(countLines(text), lines);
        // The row builder must agree with countLines on every row.
        QCOMPARE(TextRows::build(text).lineCount, lines);
    }

    void capsAndNotices_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<bool>("highlight");
        QTest::addColumn<QString>("truncationNotice");
        QTest::addColumn<bool>("highlightNotice");
        QTest::addColumn<bool>("summary");
        // 700000 characters exceed the 600000 display cap; 600000 / 1024 = 585.9, which is the KB
        // in the notice. Highlighting is off and the highlight notice shows.
        QTest::newRow("700k log") << "app.log" << qsizetype(700000) << true << false
                                  << "文件较大，当前展示前 585.9 KB，复制和下载仍会使用完整内容。" << true << false;
        // 200000 characters are over the highlight cap but under the display cap, so the text is
        // not truncated, highlighting is skipped, and the JSON still gets a summary.
        QTest::newRow("200k json") << "data.json" << qsizetype(200000) << false << false << "" << true << true;
        QTest::newRow("small json") << "data.json" << qsizetype(1000) << false << true << "" << false << true;
        // Exactly 180000 characters is still highlighted, so the highlight cap is inclusive;
        // Python gets no structure summary.
        QTest::newRow("at the highlight cap") << "a.py" << qsizetype(180000) << false << true << "" << false << false;
        // Exactly 600000 characters is not truncated, so the display cap is inclusive too.
        QTest::newRow("at the display cap") << "a.json" << qsizetype(600000) << false << false << "" << true << true;
    }
    void capsAndNotices() {
        QFETCH(QString, name);
        QFETCH(qsizetype, size);
        QFETCH(bool, truncated);
        QFETCH(bool, highlight);
        QFETCH(QString, truncationNotice);
        QFETCH(bool, highlightNotice);
        QFETCH(bool, summary);
        // A JSON array of numbers or log lines, exactly `size` characters long.
        QString text = name.endsWith(".json") ? "[" : "";
        const QString unit = name.endsWith(".json") ? "12345678," : "log line\n";
        while (text.size() + unit.size() < size - 1) text += unit;
        // JSON pads with '1' digits before the closing bracket, so the text stays a valid array
        // and can be summarized; logs pad with 'x'.
        text += name.endsWith(".json") ? QString(size - text.size() - 1, '1') + "]" : QString(size - text.size(), 'x');
        QCOMPARE(text.size(), size);

        const PreviewFile file = PreviewFile::fromBytes(text.toUtf8(), name);
        const TextPreviewData d = prepareTextPreview(text, file, false);
        QCOMPARE(d.truncated, truncated);
        // The shown text is the first min(size, 600000) characters, while fullText always keeps
        // everything.
        QCOMPARE(d.shownText.size(), std::min<qsizetype>(size, 600000));
        QCOMPARE(d.highlight, highlight);
        QCOMPARE(d.truncationNotice, truncationNotice);
        QCOMPARE(d.highlightNotice.isEmpty(), !highlightNotice);
        if (highlightNotice) QCOMPARE(d.highlightNotice, QString("内容较大，已跳过语法高亮以保持滚动流畅。"));
        QCOMPARE(!d.summary.isEmpty(), summary);
        QCOMPARE(d.fullText.size(), size);
    }

    void copyAndDownloadUseTheWholeText() {
        // Checks that the line model holds only the 600000 shown characters while copy and save
        // use all 700000; for ASCII, the file size in bytes equals the character count.
        const QString text = QString(700000, 'a');
        Rendered r = renderFile(PreviewFile::fromBytes(text.toUtf8(), "big.log"));
        TextInstance* t = asText(r);
        QVERIFY(t);
        QCOMPARE(t->lineModel()->text().size(), 600000);
        QVERIFY(t->copy());
        QCOMPARE(t->status(), QString("Copied"));
        QCOMPARE(QGuiApplication::clipboard()->text().size(), 700000);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.txt");
        QVERIFY(t->saveText(QUrl::fromLocalFile(path)));
        QCOMPARE(t->status(), QString("Download ready"));
        QCOMPARE(QFileInfo(path).size(), 700000);
        // Saving into a directory that does not exist returns false.
        QVERIFY(!t->saveText(QUrl::fromLocalFile(dir.filePath("missing/dir/out.txt"))));
    }

    void header_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<int>("rows");
        // An empty file still has one line and 0 B. Plain text starts wrapped and code does not.
        QTest::newRow("empty file") << "empty.txt" << QByteArray() << "plain text · 1 lines · 0 B" << true << 1;
        QTest::newRow("LICENSE wraps") << "LICENSE" << QByteArray("MIT\n") << "plain text · 2 lines · 4 B" << true << 2;
        // 7 + 1530 = 1537 bytes, and 1537 / 1024 ≈ 1.50 KB, so sizes under 10 KB get two decimals.
        // The CRLF is one break, giving 2 lines.
        QTest::newRow("python") << "a.py" << QByteArray("x = 1\r\n" + QByteArray(1530, '#')) << "python · 2 lines · 1.50 KB" << false << 2;
        // 12345 newlines make 12346 lines, shown with a thousands separator, and 12345 / 1024 ≈
        // 12.1 KB gets one decimal.
        QTest::newRow("grouped count") << "a.txt" << QByteArray(12345, '\n') << "plain text · 12,346 lines · 12.1 KB" << true << 12346;
        // A single 4500-character line is still one line in the header, but the model splits it
        // into 3 continuation rows; 4500 / 1024 ≈ 4.39 KB.
        QTest::newRow("long line continues") << "a.txt" << QByteArray(4500, 'x') << "plain text · 1 lines · 4.39 KB" << true << 3;
    }
    void header() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, header);
        QFETCH(bool, wrapped);
        QFETCH(int, rows);
        Rendered r = renderFile(PreviewFile::fromBytes(bytes, name));
        TextInstance* t = asText(r);
        QVERIFY(t);
        QCOMPARE(t->headerLine(), header);
        QCOMPARE(t->isWrapped(), wrapped);
        QCOMPARE(t->lineModel()->count(), rows);
        t->toggleWrap();
        QCOMPARE(t->isWrapped(), !wrapped);
    }

    // The spans arrive asynchronously, so the test waits for isHighlightDone before reading row 1,
    // "    return 1".
    void highlightingArrivesFromTheWorker() {
        Rendered r = renderFile(PreviewFile::fromBytes("def f():\n    return 1\n", "a.py"));
        TextInstance* t = asText(r);
        QVERIFY(t);
        QTRY_VERIFY(t->isHighlightDone());
        const auto spans = t->lineModel()->index(1).data(TextLineModel::SpansRole).value<HighlightSpans>();
        QVERIFY(!spans.isEmpty());
        QCOMPARE(spans.first().start, 4);  // "return", relative to its row
        QCOMPARE(spans.first().kind, TokenKind::Keyword);
    }

    void markdownPath() {
        // README.txt takes the Markdown path through the stem rule. The links cover a relative
        // path, a fragment and a protocol-relative address.
        Rendered r = renderFile(PreviewFile::fromBytes("# Hi\n\n[x](../secret) [y](#hi) [z](//h/p)\n", "README.txt"));
        TextInstance* t = asText(r);
        QVERIFY(t);
        QVERIFY(t->isMarkdown());
        QCOMPARE(t->searchSegmentCount(), 2);
        QSignalSpy opened(t, &TextInstance::externalLinkOpened);
        // activateLink returns -1 for the relative path and for the javascript: scheme without
        // emitting externalLinkOpened. For "#hi" it returns 0, matching the heading "Hi".
        QCOMPARE(t->activateLink("../secret"), -1);
        QCOMPARE(t->activateLink("javascript:alert(1)"), -1);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(t->activateLink("#hi"), 0);
        QVERIFY(t->printDocument()->toPlainText().contains("Hi"));
    }

    // Markdown beyond the display cap: the beginning is laid out up to a line break, the notice
    // says so, and copy and download keep the whole text.
    void markdownIsCapped() {
        QByteArray md;
        // Each repeat adds a heading block and a paragraph block. The Chinese characters take
        // three bytes each in UTF-8, so the character count is well below the byte count.
        const QByteArray para = "## 第一节\n\n这是一段用于检查展示上限的 Markdown 文字，**加粗** 与 `代码`。\n\n";
        while (md.size() < 2'000'000) md += para;
        Rendered r = renderFile(PreviewFile::fromBytes(md, "big.md"));
        TextInstance* t = asText(r);
        QVERIFY(t && t->isMarkdown());
        QCOMPARE(t->data().fullText, QString::fromUtf8(md));
        QVERIFY(t->truncationNotice().startsWith("文件较大，当前展示前 "));
        qsizetype shown = 0;
        // The shown length is the sum of the block texts, which must lie between half the display
        // cap and the cap itself.
        for (const MarkdownBlock& b : t->data().markdownDocument.blocks()) shown += b.plainText.size();
        QVERIFY(shown < kDisplayCap);
        QVERIFY(shown > kDisplayCap / 2);
        // The last block must be a whole heading or paragraph, with its inline markup stripped.
        const QString last = t->data().markdownDocument.blocks().constLast().plainText;  // never halved
        QVERIFY2(last == "第一节" || last == "这是一段用于检查展示上限的 Markdown 文字，加粗 与 代码。", qPrintable(last));

        // A single paragraph is under the cap and gets no notice.
        Rendered small = renderFile(PreviewFile::fromBytes(para, "small.md"));
        QVERIFY(asText(small)->truncationNotice().isEmpty());
    }

    void zoom() {
        // Zoom steps by ×1.15 and is clamped to [0.5, 3.0]: 2.9 × 1.15 = 3.335 becomes 3.0, and
        // 0.55 / 1.15 ≈ 0.478 becomes 0.5. Zooming out from 1.15 lands back on 1.0.
        QCOMPARE(nextTextZoom(1, QString(commands::ZoomIn)), 1.15);
        QCOMPARE(nextTextZoom(2.9, QString(commands::ZoomIn)), 3.0);
        QCOMPARE(nextTextZoom(0.55, QString(commands::ZoomOut)), 0.5);
        QCOMPARE(nextTextZoom(1.15, QString(commands::ZoomOut)), 1.0);
        QCOMPARE(nextTextZoom(2.2, QString(commands::ZoomReset)), 1.0);
        Rendered r = renderFile(PreviewFile::fromBytes("x", "a.txt"));
        TextInstance* t = asText(r);
        QSignalSpy zoomed(t, &RenderInstance::zoomChanged);
        QVERIFY(t->canCommand(QString(commands::ZoomIn)));
        // Rotation is not offered for text, while zoom is.
        QVERIFY(!t->canCommand(QString(commands::RotateRight)));
        QVERIFY(t->command(QString(commands::ZoomIn)));
        QCOMPARE(zoomed.last().first().toDouble(), 1.15);
        QVERIFY(t->command(QString(commands::ZoomOut)));
        QVERIFY(qIsNaN(zoomed.last().first().toDouble()));  // exactly 1: no zoom
    }

    void searchAndPrint() {
        Rendered r = renderFile(PreviewFile::fromBytes("ABAB ab\nint x;\n", "a.c"));
        TextInstance* t = asText(r);
        // Matching ignores case: "AB" at 0 and 2 and "ab" at 5, all on row 0, with no overlaps.
        const QList<TextMatch> matches = findTextMatches(*t, "ab");
        QCOMPARE(matches.size(), 3);
        t->setSearchMatches(matches);
        const auto rowMatches = t->lineModel()->index(0).data(TextLineModel::MatchesRole).value<QList<QPoint>>();
        // Each QPoint is a (start column, length) pair within the row.
        QCOMPARE(rowMatches, (QList<QPoint>{{0, 2}, {2, 2}, {5, 2}}));
        // An empty match list clears the row's matches.
        t->setSearchMatches({});
        QVERIFY(t->lineModel()->index(0).data(TextLineModel::MatchesRole).value<QList<QPoint>>().isEmpty());
        QTRY_VERIFY(t->isHighlightDone());
        const QString printed = t->printDocument()->toPlainText();
        // The print document begins with the file name and the header line, then the full source.
        QVERIFY(printed.startsWith("a.c\nc · 3 lines"));
        QVERIFY(printed.endsWith("ABAB ab\nint x;\n"));
    }

    // The printer sets its own default (UI) font on the document after it is built: code must
    // keep the code font, and Markdown code blocks must wrap rather than run off the page.
    void printedCodeIsMonospaceAndWraps() {
        Rendered code = renderFile(PreviewFile::fromBytes("int x;\n", "a.c"));
        TextInstance* t = asText(code);
        QVERIFY(t);
        QTRY_VERIFY(t->isHighlightDone());
        auto doc = t->printDocument();
        // Setting a UI font as the default, as a printer does, must not change the explicit font
        // families on the code text.
        doc->setDefaultFont(QFont(QStringLiteral("Sans Serif")));
        QTextCursor cursor = doc->find(QStringLiteral("int x"));
        QVERIFY(!cursor.isNull());
        QCOMPARE(cursor.charFormat().fontFamilies().toStringList(), CodeTextItem::codeFont(12).families());

        // A 400-character line in a fenced block is wide enough to overflow a page if it does not
        // wrap.
        Rendered md = renderFile(PreviewFile::fromBytes("text\n\n```\n" + QByteArray(400, 'x') + "\n```\n", "a.md"));
        auto mdDoc = asText(md)->printDocument();
        mdDoc->setDefaultFont(QFont(QStringLiteral("Sans Serif")));
        QTextCursor pre = mdDoc->find(QString(400, u'x'));
        QVERIFY(!pre.isNull());
        // The block must allow line breaking, and the text must keep a monospace family.
        QVERIFY(!pre.block().blockFormat().nonBreakableLines());
        QVERIFY(pre.charFormat().fontFamilies().toStringList().contains(QStringLiteral("monospace")));
    }

    void unreadableFileShowsTheFailureCard() {
        // A local path that cannot be read still yields an instance, but as a failure card rather
        // than a TextInstance.
        Rendered r = renderFile(PreviewFile::fromLocalFile("/nonexistent/dir/x.txt"));
        QVERIFY(r.instance);
        QVERIFY(!asText(r));
        SearchableText* s = r.instance->searchableText();
        QVERIFY(s);
        // Segment 0 is the card title, and a local file has two segments because there is no link.
        QCOMPARE(s->searchSegment(0), QString("文本预览失败"));
        QCOMPARE(s->searchSegmentCount(), 2);  // no link for a local file
    }

    // The link of a remote file's card opens its address; it never starts a save of the address
    // that just failed.
    void failureCardLinkOpensTheAddress() {
        // Port 9 on loopback is not expected to answer, so the fetch fails and the card shows its
        // link as segment 2.
        Rendered r = renderFile(PreviewFile::fromUrl("http://127.0.0.1:9/missing/x.txt"));
        auto* card = qobject_cast<TextFailureCard*>(r.instance.get());
        QVERIFY(card);
        QCOMPARE(card->searchSegment(2), QString("打开原文件"));
        QSignalSpy opened(card, &TextFailureCard::externalLinkOpened);
        QSignalSpy download(card, &RenderInstance::downloadRequested);
        // openSource emits externalLinkOpened once with the same address and no downloadRequested.
        card->openSource();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), QString("http://127.0.0.1:9/missing/x.txt"));
        QCOMPARE(download.size(), 0);
    }

    // Bytes that are no text get the binary-file notice instead of mojibake.
    void binaryFileShowsANotice() {
        // The "\x7F" "ELF" split keeps the hex escape from swallowing the E, and the explicit
        // length 11 keeps the embedded zero bytes. The .log name does not stop the binary notice.
        Rendered r = renderFile(PreviewFile::fromBytes(QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0", 11), "program.log"));
        auto* card = qobject_cast<TextFailureCard*>(r.instance.get());
        QVERIFY(card);
        QCOMPARE(card->searchSegment(0), QString("无法以文本方式预览"));
        // UTF-16LE bytes without a BOM contain zeros too, but they are still decoded as text, to
        // "log\n".
        const QByteArray utf16 = QByteArray("l\0o\0g\0\n\0", 8);
        Rendered text = renderFile(PreviewFile::fromBytes(utf16, "utf16.log"));
        QVERIFY(asText(text));
        QCOMPARE(asText(text)->data().fullText, QString("log\n"));
    }
};

QTEST_MAIN(TestTextRenderer)
#include "tst_textrenderer.moc"
