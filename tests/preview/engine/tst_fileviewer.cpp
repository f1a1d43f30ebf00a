/*
 * Tests of FileViewer driven by stub renderers: routing by name, type and sniffed content through
 * the built-in rules, dropping results and match answers that arrive after the user moved on,
 * index clamping, failure status, toolbar controls gated by capabilities, zoom labels, search
 * highlights, destroy, reload and save notices. Each test builds options with optionsFor and
 * passes them to setOptions, which starts work on the entry at the current index; manual stubs let
 * the test choose when a request finishes. A file no listed renderer takes ends at the renderer
 * named fallback, which also emits unsupported.
 */
#include "StubRenderers.h"

#include "preview/engine/FileViewer.h"
#include "preview/engine/FormatRules.h"

#include <QSignalSpy>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova::preview;

namespace {

// Every entry holds the same one-byte body, so rows differ only by name and type.
PreviewEntry named(const QString& name, const QString& mime = {}) {
    return {PreviewSource::bytes("x"), name, mime};
}

FileViewerOptions optionsFor(QList<PreviewEntry> files, RendererList plugins) {
    FileViewerOptions o;
    o.files = std::move(files);
    o.plugins = std::move(plugins);
    return o;
}

// The window's list: image, video, text, pdf, office, each with the built-in rule.
RendererList windowRenderers() {
    // A file none of these five rules takes is shown by the viewer's own renderer named fallback,
    // which the routing rows expect by that name.
    return {std::make_shared<stub::Renderer>(QStringLiteral("image"), matchesImage),
            std::make_shared<stub::Renderer>(QStringLiteral("video"), matchesVideo),
            std::make_shared<stub::Renderer>(QStringLiteral("text"), matchesText),
            std::make_shared<stub::Renderer>(QStringLiteral("pdf"), matchesPdf),
            std::make_shared<stub::Renderer>(QStringLiteral("office"), matchesOffice)};
}

}  // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name without that suffix.
class TestFileViewer : public QObject {
    Q_OBJECT
private slots:
    void routing_data();
    void routing();
    void untypedTextIsSniffed_data();
    void untypedTextIsSniffed();
    void lateResultIsNeverShown();
    void lateMatchAnswers();
    void indexClamping();
    void renderFailureKeepsEngineUsable();
    void noSourceFails();
    void commandSupportAndZoom();
    void searchHighlights();
    void destroyDropsPendingWork();
    void reloadWithKeepsNameAndType();
    void saveNotices_data();
    void saveNotices();
};

void TestFileViewer::routing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("renderer");
    // The extension is compared without regard to case, and csv goes to text rather than to
    // office.
    QTest::newRow("csv is text, not a sheet") << "notes.CSV" << "" << "text";
    QTest::newRow("tsv is text") << "t.tsv" << "" << "text";
    QTest::newRow("svg is an image") << "logo.svg" << "" << "image";
    QTest::newRow("ts is TypeScript") << "main.ts" << "" << "text";
    QTest::newRow("m2ts is video") << "clip.m2ts" << "" << "video";
    QTest::newRow("psd by extension") << "art.psd" << "" << "fallback";
    QTest::newRow("psd by type only") << "art" << "image/vnd.adobe.photoshop" << "fallback";
    QTest::newRow("dxf") << "plan.dxf" << "" << "fallback";
    QTest::newRow("README") << "README" << "" << "text";
    QTest::newRow("LICENSE.txt") << "LICENSE.txt" << "" << "text";
    QTest::newRow("Makefile by base name") << "Makefile" << "" << "text";
    QTest::newRow("go.mod") << "go.mod" << "" << "text";
    // The base name is taken after a backslash, so src\\Dockerfile is matched by its name like a
    // plain Dockerfile.
    QTest::newRow("base name after a backslash") << "src\\Dockerfile" << "" << "text";
    QTest::newRow("html") << "index.html" << "" << "text";
    // The part from the question mark on is not part of the extension, and the uppercase PDF still
    // selects pdf.
    QTest::newRow("pdf with query in name") << "Report.PDF?x=1" << "" << "pdf";
    QTest::newRow("docx") << "a.docx" << "" << "office";
    QTest::newRow("office by type") << "download" << "application/vnd.ms-excel" << "office";
    QTest::newRow("audio falls back") << "a.mp3" << "" << "fallback";
    QTest::newRow("archive falls back") << "a.zip" << "" << "fallback";
    // With no extension at all, the type alone decides: the playlist type selects video.
    QTest::newRow("hls playlist type") << "live" << "application/x-mpegurl" << "video";
    QTest::newRow("unknown") << "data.parquet" << "" << "fallback";
}

void TestFileViewer::routing() {
    QFETCH(QString, name);
    QFETCH(QString, mime);
    FileViewer viewer;
    QSignalSpy unsupported(&viewer, &FileViewer::unsupported);
    viewer.setOptions(optionsFor({named(name, mime)}, windowRenderers()));
    QTEST(viewer.rendererName(), "renderer");
    // unsupported fires exactly once when fallback was chosen and never otherwise; even fallback
    // yields an instance, and the stubs finish at once, so nothing is still loading.
    QCOMPARE(unsupported.size(), viewer.rendererName() == u"fallback" ? 1 : 0);
    QVERIFY(viewer.currentInstance());
    QVERIFY(!viewer.isLoading());
}

void TestFileViewer::untypedTextIsSniffed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<QString>("renderer");
    // Leading spaces, a tab and a form feed count as text characters, unlike the control bytes in
    // a later row.
    const QByteArray license = "                    GNU GENERAL PUBLIC LICENSE\n\tVersion 3\n\f\n";
    QTest::newRow("shebang script") << "deploy" << "" << QByteArray("#!/bin/sh\nset -e\necho ok\n") << false
                                    << "text";
    QTest::newRow("license file on disk") << "GPL-3" << "" << license << true << "text";
    QTest::newRow("desktop entry on disk") << "app.desktop" << ""
                                           << QByteArray("[Desktop Entry]\nName=Tr\u00e4ger\nExec=app %U\n")
                                           << true << "text";
    QTest::newRow("octet-stream text") << "notes" << "application/octet-stream" << QByteArray("plain words\n")
                                       << false << "text";
    // The FF FE mark selects UTF-16 little endian, so the zero high bytes of its two characters do
    // not count as binary.
    QTest::newRow("UTF-16 with BOM") << "words" << "" << QByteArray("\xFF\xFEh\0i\0", 6) << false << "text";
    // kTextSniffBytes - 1 letters, then a two-byte UTF-8 character whose second byte falls just
    // past the sniff window; the cut character must not count as invalid UTF-8.
    QTest::newRow("character cut at the sniff limit")
        << "long" << "" << QByteArray(kTextSniffBytes - 1, 'a') + "\xC3\xA9 tail" << true << "text";
    // NUL bytes inside the sniff window mark the content as binary.
    QTest::newRow("NUL bytes") << "blob" << "" << QByteArray("\x7F" "ELF\x02\x01\0\0", 8) << false << "fallback";
    QTest::newRow("control bytes") << "blob" << "" << QByteArray("ab\x01\x02" "cd") << false << "fallback";
    // Byte E9 on its own is not valid UTF-8, so the content is not accepted as text.
    QTest::newRow("not UTF-8") << "latin" << "" << QByteArray("caf\xE9 au lait") << false << "fallback";
    // Empty content is not taken as text, even when read from disk.
    QTest::newRow("empty") << "empty" << "" << QByteArray() << true << "fallback";
    // A name with a known extension is not sniffed, even when its bytes are plain text.
    QTest::newRow("typed file is not sniffed") << "data.parquet" << "" << QByteArray("PAR1 text\n") << false
                                               << "fallback";
    // The NUL sits one byte past a window of kTextSniffBytes, so sniffing never sees it.
    QTest::newRow("NUL after the sniff limit") << "tail" << "" << QByteArray(kTextSniffBytes, 'a') + '\0'
                                               << true << "text";
}

void TestFileViewer::untypedTextIsSniffed() {
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, onDisk);
    QTemporaryDir dir;
    PreviewEntry entry{PreviewSource::bytes(bytes), name, mime};
    // Rows marked on disk write the bytes to a file in the temporary folder and switch the source
    // to that local file, so sniffing reads the file rather than memory.
    if (onDisk) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        entry = {PreviewSource::localFile(f.fileName()), name, mime};
    }
    FileViewer viewer;
    viewer.setOptions(optionsFor({entry}, windowRenderers()));
    QTEST(viewer.rendererName(), "renderer");
}

void TestFileViewer::lateResultIsNeverShown() {
    // Manual, so the request for slow.bin stays open until the test finishes it.
    auto slow = std::make_shared<stub::Renderer>(QStringLiteral("slow"), [](const PreviewFile& f) {
        return f.name() == u"slow.bin";
    }, true);
    auto fast = std::make_shared<stub::Renderer>(QStringLiteral("fast"), [](const PreviewFile&) { return true; });
    FileViewer viewer;
    QSignalSpy loaded(&viewer, &FileViewer::loaded);
    // slow takes the first file and stays loading; next() then moves to b.txt, which fast finishes
    // at once.
    viewer.setOptions(optionsFor({named("slow.bin"), named("b.txt")}, {slow, fast}));
    QCOMPARE(slow->requests.size(), 1);
    QVERIFY(viewer.isLoading());
    viewer.next();
    QCOMPARE(viewer.currentIndex(), 1);
    QCOMPARE(viewer.rendererName(), QStringLiteral("fast"));
    RenderInstance* shown = viewer.currentInstance();
    QVERIFY(shown);
    // Baseline count: if the late instance is destroyed, alive shows no net change.
    const int aliveBefore = stub::TextInstance::alive;

    // The first file finishes now: its instance is destroyed at once and never becomes current.
    const RenderRequest stale = slow->requests.first();
    // After the viewer moved on, the old request reports itself not current, and its cancelled
    // check returns true.
    QVERIFY(!stale.isCurrent());
    QVERIFY(stale.cancelled()());
    // Finishing the stale request destroys its instance at once; the shown instance stays, and
    // loaded has fired only for b.txt.
    stale.finish(std::make_unique<stub::TextInstance>(QStringList{"slow"}));
    QCOMPARE(stub::TextInstance::alive, aliveBefore);
    QCOMPARE(viewer.currentInstance(), shown);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().value<PreviewFile>().name(), QStringLiteral("b.txt"));
    // A failure on the stale request does not set the status text either.
    stale.fail(QStringLiteral("late failure"));
    QVERIFY(viewer.statusText().isEmpty());
}

void TestFileViewer::lateMatchAnswers() {
    auto late = std::make_shared<stub::LateMatcher>(QStringLiteral("late"), [](const PreviewFile& f) {
        return f.extension() == u"txt";
    });
    auto other = std::make_shared<stub::Renderer>(QStringLiteral("other"), [](const PreviewFile&) { return true; });
    FileViewer viewer;
    // late answers only when told, so setOptions returns with no renderer chosen and other not yet
    // asked.
    viewer.setOptions(optionsFor({named("a.txt"), named("b.dat")}, {late, other}));
    QVERIFY(viewer.rendererName().isEmpty());   // still asking the first renderer
    QVERIFY(!other->requests.size());           // later renderers are not asked before it answers
    late->answerAll();
    QCOMPARE(viewer.rendererName(), QStringLiteral("late"));

    // A no that arrives late moves on to the next renderer.
    viewer.next();
    late->answerAll();
    QCOMPARE(viewer.rendererName(), QStringLiteral("other"));

    // An answer for a file the user already left changes nothing.
    viewer.previous();
    viewer.next();
    QCOMPARE(late->pending.size(), 2);
    late->answerAll();
    QCOMPARE(viewer.currentIndex(), 1);
    QCOMPARE(viewer.rendererName(), QStringLiteral("other"));
    QCOMPARE(late->requests.size(), 1);
}

void TestFileViewer::indexClamping() {
    auto any = std::make_shared<stub::Renderer>(QStringLiteral("any"), [](const PreviewFile&) { return true; });
    FileViewer viewer;
    FileViewerOptions o = optionsFor({named("1"), named("2"), named("3")}, {any});
    // Seven is past the three files, so the index is clamped to the last one, 2.
    o.initialIndex = 7;
    viewer.setOptions(o);
    QCOMPARE(viewer.currentIndex(), 2);
    // goTo(5) also leaves the index at the last file, 2.
    viewer.goTo(5);
    QCOMPARE(viewer.currentIndex(), 2);
    viewer.goTo(0);
    // previous() on the first file stays at index 0.
    viewer.previous();
    QCOMPARE(viewer.currentIndex(), 0);
    QCOMPARE(viewer.currentFile().name(), QStringLiteral("1"));
    // A negative index gives 0 with either second argument tried here.
    QCOMPARE(FileViewer::clampIndex(-3, 0), 0);
    QCOMPARE(FileViewer::clampIndex(-3, 2), 0);
}

void TestFileViewer::renderFailureKeepsEngineUsable() {
    auto failing = std::make_shared<stub::Renderer>(QStringLiteral("f"), [](const PreviewFile& f) {
        return f.name() == u"bad";
    }, true);
    auto any = std::make_shared<stub::Renderer>(QStringLiteral("any"), [](const PreviewFile&) { return true; });
    FileViewer viewer;
    QString error;
    FileViewerOptions o = optionsFor({named("bad"), named("good")}, {failing, any});
    // onError receives the failure message and the file it belongs to.
    o.onError = [&](const QString& e, const PreviewFile&) { error = e; };
    viewer.setOptions(o);
    // Failing the open request reports the message through onError and as error status, and leaves
    // no current instance.
    failing->requests.first().fail(QStringLiteral("Broken header"));
    QCOMPARE(error, QStringLiteral("Broken header"));
    QCOMPARE(viewer.statusText(), QStringLiteral("Broken header"));
    QVERIFY(viewer.statusIsError());
    QVERIFY(!viewer.currentInstance());
    // Moving to good clears the error status, and any renders it.
    viewer.next();
    QVERIFY(viewer.currentInstance());
    QVERIFY(viewer.statusText().isEmpty());
}

void TestFileViewer::noSourceFails() {
    FileViewer viewer;
    // Options with neither file nor files make setOptions return this message; success returns an
    // empty string.
    QCOMPARE(viewer.setOptions({}), QStringLiteral("File viewer requires either file or files."));
    FileViewerOptions single;
    // The single-file form: file and fileName become the one entry, and with no renderers listed
    // it is shown by fallback.
    single.file = PreviewSource::bytes("abc");
    single.fileName = QStringLiteral("one.txt");
    QVERIFY(viewer.setOptions(single).isEmpty());
    QCOMPARE(viewer.currentFile().name(), QStringLiteral("one.txt"));
    QCOMPARE(viewer.rendererName(), QStringLiteral("fallback"));
}

void TestFileViewer::commandSupportAndZoom() {
    auto rotateOnly = std::make_shared<stub::Renderer>(QStringLiteral("r"), [](const PreviewFile&) { return true; });
    // Only rotation is offered, so rotate controls are enabled and zoom controls are not.
    rotateOnly->caps = Capability::Rotate;
    FileViewer viewer;
    FileViewerOptions o = optionsFor({named("a"), named("b")}, {rotateOnly});
    // Every toolbar control is turned on, so enabled state depends only on capabilities and
    // position in the list.
    o.toolbar = ToolbarOptions::all();
    viewer.setOptions(o);
    PreviewToolbar* toolbar = viewer.toolbarModel();
    QVERIFY(toolbar->isControlEnabled(QStringLiteral("rotate-right")));
    QVERIFY(!toolbar->isControlEnabled(QStringLiteral("zoom-in")));
    // A renderer that cannot zoom leaves the label at 100% whatever it reports.
    emit viewer.currentInstance()->zoomChanged(2.5);
    QCOMPARE(toolbar->zoomLabel(), QStringLiteral("100%"));
    QVERIFY(!toolbar->hasZoom());
    // On the first of two files previous is disabled and next is enabled.
    QVERIFY(!toolbar->isControlEnabled(QStringLiteral("previous")));
    QVERIFY(toolbar->isControlEnabled(QStringLiteral("next")));
    // trigger() passes the control name to the current instance's command(), which records it.
    toolbar->trigger(QStringLiteral("rotate-right"));
    QCOMPARE(static_cast<stub::TextInstance*>(viewer.currentInstance())->lastCommand, QStringLiteral("rotate-right"));
    // command() returns false for zoom-in when the instance lacks zoom.
    QVERIFY(!viewer.command(QStringLiteral("zoom-in")));

    // A zooming renderer: reported zoom becomes the label until the next file.
    rotateOnly->caps = Capability::Zoom;
    viewer.next();
    emit viewer.currentInstance()->zoomChanged(0.875);
    // 0.875 is 87.5%, shown as 88%.
    QCOMPARE(toolbar->zoomLabel(), QStringLiteral("88%"));   // halves round up
    // A NaN zoom resets the label to 100%.
    emit viewer.currentInstance()->zoomChanged(std::nan(""));
    QCOMPARE(toolbar->zoomLabel(), QStringLiteral("100%"));
    emit viewer.currentInstance()->zoomChanged(0.5);
    // After moving to another file, the earlier reported 0.5 no longer counts and hasZoom is
    // false.
    viewer.previous();
    QVERIFY(!toolbar->hasZoom());
}

void TestFileViewer::searchHighlights() {
    // Manual, so the test can supply its own TextInstance with chosen segments.
    auto any = std::make_shared<stub::Renderer>(QStringLiteral("any"), [](const PreviewFile&) { return true; }, true);
    FileViewer viewer;
    FileViewerOptions o = optionsFor({named("a")}, {any});
    o.toolbar = ToolbarOptions{};
    viewer.setOptions(o);
    auto instance = std::make_unique<stub::TextInstance>(QStringList{"ABAB ab", "   ", "cab"});
    stub::TextInstance* text = instance.get();
    any->requests.first().finish(std::move(instance));
    PreviewToolbar* toolbar = viewer.toolbarModel();
    // Case is ignored: in segment 0 ab hits AB twice and ab once, and in cab once, so 4 in total.
    QCOMPARE(toolbar->search(QStringLiteral("ab")), 4);
    QCOMPARE(toolbar->searchCount(), 4);
    // Each TextMatch holds segment, start and length; the blank segment 1 has no match.
    const QList<TextMatch> expected{{0, 0, 2}, {0, 2, 2}, {0, 5, 2}, {2, 1, 2}};
    QCOMPARE(text->matches(), expected);
    // Each highlight keeps the letters as written.
    QCOMPARE(text->searchSegment(0).mid(5, 2), QStringLiteral("ab"));
    QCOMPARE(text->searchSegment(0).mid(0, 2), QStringLiteral("AB"));
    // A new search replaces the old highlights.
    QCOMPARE(toolbar->search(QStringLiteral("ca")), 1);
    QCOMPARE(text->matches(), (QList<TextMatch>{{2, 0, 2}}));
    // A query of one space finds nothing and clears the highlights, although segment 0 contains a
    // space, and searchCount -1 shows the query counts as empty.
    QCOMPARE(toolbar->search(QStringLiteral(" ")), 0);
    QVERIFY(text->matches().isEmpty());
    QCOMPARE(toolbar->searchCount(), -1);   // nothing shown while the box is empty
}

void TestFileViewer::destroyDropsPendingWork() {
    auto manual = std::make_shared<stub::Renderer>(QStringLiteral("m"), [](const PreviewFile&) { return true; }, true);
    FileViewer viewer;
    QSignalSpy loaded(&viewer, &FileViewer::loaded);
    viewer.setOptions(optionsFor({named("a"), named("b")}, {manual}));
    // destroy() while the first request is still open; finishing it afterwards destroys its
    // instance, sets nothing current and emits no loaded.
    viewer.destroy();
    const int alive = stub::TextInstance::alive;
    manual->requests.first().finish(std::make_unique<stub::TextInstance>(QStringList{}));
    QCOMPARE(stub::TextInstance::alive, alive);
    QVERIFY(!viewer.currentInstance());
    QCOMPARE(loaded.size(), 0);
    viewer.goTo(1);   // ignored after destroy
    QCOMPARE(manual->requests.size(), 1);
}

void TestFileViewer::reloadWithKeepsNameAndType() {
    auto any = std::make_shared<stub::Renderer>(QStringLiteral("any"), [](const PreviewFile&) { return true; });
    FileViewer viewer;
    viewer.setOptions(optionsFor({named("report.md", "text/markdown")}, {any}));
    // Reloading with bytes keeps the entry's name and type and replaces only the content.
    viewer.reloadWith(PreviewSource::bytes("new content"));
    QCOMPARE(viewer.currentFile().name(), QStringLiteral("report.md"));
    QCOMPARE(viewer.currentFile().mimeType(), QStringLiteral("text/markdown"));
    QCOMPARE(viewer.currentFile().data(), QByteArray("new content"));
    // A local file source brings its own name, and the type becomes text/csv, although the path
    // does not exist.
    viewer.reloadWith(PreviewSource::localFile(QStringLiteral("/nonexistent/other.csv")));
    QCOMPARE(viewer.currentFile().name(), QStringLiteral("other.csv"));
    QCOMPARE(viewer.currentFile().mimeType(), QStringLiteral("text/csv"));
}


void TestFileViewer::saveNotices_data() {
    QTest::addColumn<QString>("target");   // relative to a temporary folder
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("notice");
    // out exists, so the save succeeds and the notice carries only the file name.
    QTest::newRow("saved") << "out/report.txt" << true << QStringLiteral("已保存：report.txt");
    // missing/x is never created, so the save fails.
    QTest::newRow("no such folder") << "missing/x/report.txt" << false << QString();
}

void TestFileViewer::saveNotices() {
    QFETCH(QString, target);
    QFETCH(bool, ok);
    QFETCH(QString, notice);
    QTemporaryDir dir;
    // Creates out for the success row; missing is never created.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
    QList<QPair<bool, QString>> notices;
    // setSaveNotifier installs a hook outside the viewer; it is reset to empty after the notice so
    // later tests are not affected.
    setSaveNotifier([&](bool success, const QString& text) { notices.append({success, text}); });
    FileViewer viewer;
    viewer.setOptions(optionsFor({named(QStringLiteral("report.txt"))}, windowRenderers()));
    viewer.saveCurrentFile(QUrl::fromLocalFile(dir.filePath(target)));
    // QTRY_COMPARE keeps processing events until the notice arrives, since the save may report
    // later.
    QTRY_COMPARE(notices.size(), 1);
    setSaveNotifier({});
    QCOMPARE(notices.at(0).first, ok);
    if (ok)
        QCOMPARE(notices.at(0).second, notice);
    else
        QVERIFY2(notices.at(0).second.startsWith(QStringLiteral("下载失败：")) &&
                     notices.at(0).second.size() > 5, qPrintable(notices.at(0).second));
    // A Windows path keeps only its last component too.
    QCOMPARE(saveNoticeText(true, QStringLiteral("C:\\Users\\a\\b.pdf")), QStringLiteral("已保存：b.pdf"));
}

QTEST_GUILESS_MAIN(TestFileViewer)
#include "tst_fileviewer.moc"
