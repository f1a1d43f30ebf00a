// The preview window's rules: the large-file guard and its size text, routing and body
// selection, the names of copies for the default application, and the gallery's keys.

#include "preview/window/ImageGroupState.h"
#include "preview/window/PreviewCopy.h"
#include "preview/window/PreviewRules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova::preview;

// Pure rule functions and the gallery state, tested without a window or QML.
class TestPreviewRules : public QObject {
    Q_OBJECT
private slots:
    void large_data();
    void large();
    void sizeText_data();
    void sizeText();
    void body_data();
    void body();
    void copyName();
    void copyNeverFollowsALink();
    void executables_data();
    void executables();
    void galleryKeys();
};

// Declared as qint64 so products such as 90 * MiB are computed in 64 bits.
constexpr qint64 MiB = 1024 * 1024;

// The limit depends on the final extension. From the rows: docx is large at 30 MiB; pdf is not
// large at 30 but is at 41; txt is large above 80; pptm and xlsx are large above 20. Each limit is
// strict, so a size exactly at the limit is not large.
void TestPreviewRules::large_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("large");
    QTest::newRow("30 MiB docx") << "报告.docx" << 30 * MiB << true;
    QTest::newRow("30 MiB pdf") << "a.pdf" << 30 * MiB << false;
    QTest::newRow("41 MiB PDF, upper case") << "A.PDF" << 41 * MiB << true;
    QTest::newRow("90 MiB txt") << "log.txt" << 90 * MiB << true;
    QTest::newRow("80 MiB exactly") << "log.txt" << 80 * MiB << false;
    QTest::newRow("20 MiB + 1 pptm") << "deck.pptm" << 20 * MiB + 1 << true;
    QTest::newRow("20 MiB xlsx exactly") << "t.xlsx" << 20 * MiB << false;
    // Zero and -1, which means the size is unknown, are never large.
    QTest::newRow("zero") << "a.docx" << qint64(0) << false;
    QTest::newRow("absent") << "a.docx" << qint64(-1) << false;
    // Only the last extension counts, so a txt name containing ".docx" is judged as txt.
    QTest::newRow("docx in the middle of a name") << "a.docx.txt" << 30 * MiB << false;
}

void TestPreviewRules::large() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, large);
    QCOMPARE(isLargeForPreview(name, size), large);
}

// The rows pin the rounding. Sizes below 1 MiB show whole KB rounded up, with a minimum of 1, so
// 100 B gives 1 KB and 1536 B gives 2 KB. Below 10 MiB one decimal is shown, and from 10 MiB whole
// MB. The branch is chosen on the raw bytes, so 10 MiB − 1 shows "10.0 MB". There is no GB unit,
// and non-positive sizes give empty text.
void TestPreviewRules::sizeText_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("12.4 MiB") << qint64(12.4 * MiB) << "12 MB";
    QTest::newRow("3.5 MiB") << qint64(3.5 * MiB) << "3.5 MB";
    QTest::newRow("100 B") << qint64(100) << "1 KB";
    QTest::newRow("1 MiB") << MiB << "1.0 MB";
    QTest::newRow("just below 10 MiB") << 10 * MiB - 1 << "10.0 MB";
    QTest::newRow("10 MiB") << 10 * MiB << "10 MB";
    QTest::newRow("1.5 KiB rounds up") << qint64(1536) << "2 KB";
    QTest::newRow("5 GiB") << 5 * 1024 * MiB << "5120 MB";
    QTest::newRow("zero") << qint64(0) << "";
    QTest::newRow("negative") << qint64(-5) << "";
}

void TestPreviewRules::sizeText() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatPreviewSize(bytes), text);
}

void TestPreviewRules::body_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    // Each letter present in the string sets one input flag; missing letters leave it false.
    QTest::addColumn<QString>("flags");  // g gallery, L large, f forced, a archive ready, d data,
                                         // h html ready, r html rendering, s source mode,
                                         // l loading, c content
    QTest::addColumn<QString>("body");
    // The gallery wins even over a large file with content.
    QTest::newRow("gallery wins") << "a.zip" << "" << "gLc" << "gallery";
    QTest::newRow("large, not forced") << "big.txt" << "text/plain" << "Lc" << "large";
    // Forcing past the large guard shows loading until content arrives, then the engine.
    QTest::newRow("large, forced, loading") << "big.txt" << "text/plain" << "Lfl" << "loading";
    QTest::newRow("large, forced, loaded") << "big.txt" << "text/plain" << "Lfc" << "engine";
    // A compound extension goes to the general archive browser, not the zip view.
    QTest::newRow("x.tar.gz goes to the archive browser") << "x.tar.gz" << "" << "a" << "archive";
    // The mime type application/zip makes a zip regardless of the name; X.ZIP shows the name check
    // ignores case.
    QTest::newRow("zip by type, named x.bin") << "x.bin" << "application/zip" << "a" << "zip";
    QTest::newRow("ZIP by name, upper case") << "X.ZIP" << "" << "a" << "zip";
    // An archive not yet ready shows its own loading body: zipLoading for zip and archiveLoading
    // for others, even when content exists.
    QTest::newRow("zip still being read") << "x.zip" << "" << "" << "zipLoading";
    QTest::newRow("7z still being read") << "x.7z" << "" << "c" << "archiveLoading";
    QTest::newRow("jar named zip is a zip") << "x.jar" << "application/zip" << "a" << "zip";
    // A pdf with data goes inline; with only content it goes to the engine.
    QTest::newRow("pdf with data") << "a.pdf" << "application/pdf" << "d" << "inlinePdf";
    QTest::newRow("pdf content") << "a.pdf" << "application/pdf" << "c" << "engine";
    QTest::newRow("html rendered") << "p.html" << "" << "ch" << "html";
    // While the HTML is being sanitised, loading is shown even though content exists.
    QTest::newRow("html being sanitised") << "p.htm" << "" << "cr" << "loading";
    // Source mode sends HTML to the text engine instead of the rendered view.
    QTest::newRow("html source") << "p.xhtml" << "" << "chs" << "engine";
    QTest::newRow("html by type") << "page" << "text/html" << "ch" << "html";
    QTest::newRow("loading") << "a.txt" << "" << "l" << "loading";
    QTest::newRow("content") << "a.txt" << "" << "c" << "engine";
    // With no flags at all the body is loading.
    QTest::newRow("nothing yet") << "a.txt" << "" << "" << "loading";
}

void TestPreviewRules::body() {
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(QString, flags);
    QFETCH(QString, body);
    PreviewBodyInputs in;
    in.route = PreviewRoute::of(name, mime);
    in.gallery = flags.contains(u'g');
    in.large = flags.contains(u'L');
    in.forced = flags.contains(u'f');
    in.archiveReady = flags.contains(u'a');
    in.hasData = flags.contains(u'd');
    in.htmlRenderedReady = flags.contains(u'h');
    in.htmlRendering = flags.contains(u'r');
    in.htmlSourceMode = flags.contains(u's');
    in.loading = flags.contains(u'l');
    in.hasContent = flags.contains(u'c');
    QCOMPARE(previewBodyName(selectPreviewBody(in)), body);
}

void TestPreviewRules::copyName() {
    // The number appears to be written in base 36: 36 gives "10" and 35 gives "z". Slash, colon
    // and question mark each become an underscore.
    QCOMPARE(previewCopyName(QStringLiteral("a/b:c?.txt"), 36), QStringLiteral("Lumova预览_10_a_b_c_.txt"));
    // A name that is only ".." becomes "file".
    QCOMPARE(previewCopyName(QStringLiteral(".."), 35), QStringLiteral("Lumova预览_z_file"));
    // Long names are cut to what a file system takes, keeping the extension.
    const QString longName = previewCopyName(QString(300, u'文') + QStringLiteral(".pdf"), 1);
    QVERIFY(longName.toUtf8().size() <= 255);
    QVERIFY(longName.endsWith(QStringLiteral(".pdf")));
}

void TestPreviewRules::copyNeverFollowsALink() {
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("source.txt")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("content");
    source.close();
    // Someone plants a link under the name the copy will take.
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    const QString planted = dir.filePath(previewCopyName(QStringLiteral("a.txt"), 7));
    // A symbolic link under the copy's expected name, pointing at a file that does not exist yet.
    QVERIFY(QFile::link(outside, planted));
    // The arguments are the source path, the shown name, the number used in the copy name, and the
    // target folder.
    const PreviewCopy copy = writePreviewCopy(source.fileName(), QStringLiteral("a.txt"), 7, dir.path());
    QVERIFY2(copy.error.isEmpty(), qPrintable(copy.error));
    QVERIFY(copy.path != planted);
    // The taken name is not reused; the copy gets a "-1" suffix before the extension instead of
    // writing through the link.
    QVERIFY(copy.path.endsWith(QStringLiteral("-1.txt")));
    // The link target was never created, so nothing was written through the link.
    QVERIFY(!QFile::exists(outside));
    QFile written(copy.path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("content"));
    // Group and others must have no read permission on the copy.
    QCOMPARE(written.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

void TestPreviewRules::executables_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    // Extension matching ignores case, as Run.SH and x.AppImage show.
    for (const char* name : {"setup.exe", "Run.SH", "x.AppImage", "a.desktop", "tool.jar", "b.bat", "c.ps1",
                             "d.msi", "e.command", "f.app", "g.py", "h.scr", "i.vbs"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // "exe" has no dot and counts as no extension; "sh.docx" is judged by docx.
    for (const char* name : {"a.pdf", "notes.txt", "exe", "photo.jpg", "sh.docx"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

void TestPreviewRules::executables() {
    QFETCH(QString, name);
    QFETCH(bool, executable);
    QCOMPARE(isExecutableName(name), executable);
}

void TestPreviewRules::galleryKeys() {
    ImageGroupState g;
    // Only the first item has a name.
    g.setItems({QVariantMap{{"src", "a"}, {"name", "A"}}, QVariantMap{{"src", "b"}}, QVariantMap{{"src", "c"}}});
    g.setIndex(2);
    QCOMPARE(g.counterText(), QStringLiteral("3 / 3"));
    // An unnamed item gets a generated name with a 1-based number.
    QCOMPARE(g.currentName(), QStringLiteral("图片 3"));
    // key returns true when the key is handled, even if nothing changes; Right on the last picture
    // stays put.
    QVERIFY(g.key(Qt::Key_Right, {}));
    QCOMPARE(g.index(), 2);  // stays on the last
    QVERIFY(g.key(Qt::Key_Plus, QStringLiteral("+")));
    QVERIFY(g.key(Qt::Key_Equal, QStringLiteral("=")));
    QVERIFY(g.key(Qt::Key_R, QStringLiteral("R")));
    // Plus and Equal both zoom in, and two steps from 100% reach 150%, so each step is 25 points;
    // R rotates by 90.
    QCOMPARE(g.zoomText(), QStringLiteral("150%"));
    QCOMPARE(g.rotation(), 90);
    // 0 resets both zoom and rotation.
    QVERIFY(g.key(Qt::Key_0, QStringLiteral("0")));
    QCOMPARE(g.zoom(), 1.0);
    QCOMPARE(g.rotation(), 0);
    // 30 wheel notches of 120 stop at the 5.0 maximum.
    for (int i = 0; i < 30; ++i) g.wheel(120);
    QCOMPARE(g.zoom(), 5.0);
    // 30 steps out stop at the 0.25 minimum.
    for (int i = 0; i < 30; ++i) g.key(Qt::Key_Minus, QStringLiteral("-"));
    QCOMPARE(g.zoom(), 0.25);
    g.key(Qt::Key_Left, {});
    QCOMPARE(g.index(), 1);
    QCOMPARE(g.zoom(), 1.0);  // a new picture starts unzoomed
    // Left stops at the first picture.
    for (int i = 0; i < 5; ++i) g.key(Qt::Key_Left, {});
    QCOMPARE(g.index(), 0);
    QCOMPARE(g.currentName(), QStringLiteral("A"));
    // Unhandled keys return false so the caller can pass them on.
    QVERIFY(!g.key(Qt::Key_X, QStringLiteral("x")));
}

QTEST_GUILESS_MAIN(TestPreviewRules)
#include "tst_previewrules.moc"
