/*
 * Checks how PreviewFile derives a display name, extension, MIME type and size from each kind of
 * source, and how the shared extension-to-MIME table behaves. URL rows go through fromUrl with an
 * optional given name. Byte and blob rows compare the naming and type precedence of fromBytes and
 * fromBlob. A real file on disk goes through PreviewSource::fromUserText and fromSource. The table
 * check walks mimeTable directly and feeds each type into matchesOffice. Each _data function fills
 * named columns that the paired slot reads with QFETCH and QTEST.
 */
#include "preview/engine/FormatRules.h"
#include "preview/engine/PreviewFile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lumova::preview;

class TestPreviewFile : public QObject {
    Q_OBJECT
private slots:
    void fromUrl_data();
    void fromUrl();
    void otherSources_data();
    void otherSources();
    void localFile();
    void mimeTable();
};

void TestPreviewFile::fromUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("givenName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("mime");
    // The query and fragment are cut before the last segment is percent-decoded, so '?x#y' never
    // reaches the name; the extension is the lower-case text after the last dot and the type comes
    // from the table.
    QTest::newRow("decoded segment, query and fragment cut")
        << "https://files.example.com/a/b%20c.txt?x#y" << "" << "b c.txt" << "txt" << "text/plain";
    // A trailing slash leaves an empty last segment, so the segment before it names the file;
    // 'report' has no dot, giving an empty extension and no type.
    QTest::newRow("trailing slash names the folder") << "https://h.example/docs/report/" << ""
                                                     << "report" << "" << "";
    // With no path the host becomes the name, and the text after its last dot is taken as an
    // extension even though the table has no type for it.
    QTest::newRow("host only") << "https://host.example" << "" << "host.example" << "example" << "";
    // '%zz' is not a valid escape, so the whole segment is kept undecoded, the valid '%20'
    // included; the extension is still read from the raw text.
    QTest::newRow("bad escape stays raw") << "https://h/x%zz%20.md" << "" << "x%zz%20.md" << "md"
                                          << "text/markdown";
    // Decoding is all or nothing: escapes that do not form valid UTF-8 leave the segment exactly
    // as typed.
    QTest::newRow("escape of invalid UTF-8 stays raw") << "https://h/%C3%28.csv" << "" << "%C3%28.csv"
                                                       << "csv" << "text/csv";
    // When no path segment survives, the name falls back to the fixed 'remote-file', and the URL
    // text is still stored unchanged.
    QTest::newRow("no segment at all") << "///?q" << "" << "remote-file" << "" << "";
    QTest::newRow("empty text") << "" << "" << "remote-file" << "" << "";
    // Whichever of '#' and '?' comes first ends the path; here the fragment takes the '?x' with
    // it.
    QTest::newRow("fragment before query") << "https://h/a.json#frag?x" << "" << "a.json" << "json"
                                           << "application/json";
    // A given name replaces the URL-derived one verbatim, query text included; its extension is
    // lower-cased ('PDF' to 'pdf'), so its type wins over the URL's '.bin'.
    QTest::newRow("given name wins and keeps its query") << "https://h/x.bin" << "Report.PDF?x=1"
                                                         << "Report.PDF?x=1" << "pdf" << "application/pdf";
    // A leading dot still splits, so the whole tail becomes the extension and maps to text/plain.
    QTest::newRow("dotfile") << "https://h/.gitignore" << "" << ".gitignore" << "gitignore" << "text/plain";
    QTest::newRow("no extension") << "https://h/src/Makefile" << "" << "Makefile" << "" << "";
}

// URL-based files never carry a size or an in-memory blob, whatever the name, and url() returns
// the input text unchanged, even when it is empty.
void TestPreviewFile::fromUrl() {
    QFETCH(QString, url);
    QFETCH(QString, givenName);
    const PreviewFile f = PreviewFile::fromUrl(url, givenName);
    QTEST(f.name(), "name");
    QTEST(f.extension(), "extension");
    QTEST(f.mimeType(), "mime");
    QCOMPARE(f.url(), url);
    QVERIFY(!f.hasSize());
    QVERIFY(!f.hasBlob());
}

void TestPreviewFile::otherSources_data() {
    QTest::addColumn<int>("kind");   // 0 bytes, 1 blob
    QTest::addColumn<QString>("ownType");
    QTest::addColumn<QString>("givenName");
    QTest::addColumn<QString>("givenType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    // Without a given name, bytes are named 'buffer' and blobs 'blob', and no type is guessed.
    QTest::newRow("unnamed bytes") << 0 << "" << "" << "" << "buffer" << "";
    // A given name alone is enough for the table lookup, as it is with URLs.
    QTest::newRow("named bytes take the table") << 0 << "" << "data.ndjson" << "" << "data.ndjson"
                                                << "application/x-ndjson";
    // An explicit type overrides the table even when the name has a known extension.
    QTest::newRow("given type wins") << 0 << "" << "a.txt" << "text/x-custom" << "a.txt" << "text/x-custom";
    QTest::newRow("unnamed blob") << 1 << "" << "" << "" << "blob" << "";
    // For blobs the order is the given type, then the blob's own type, then the name's table
    // entry, so png wins over the '.jpg' name.
    QTest::newRow("blob's own type before the table") << 1 << "image/png" << "x.jpg" << "" << "x.jpg"
                                                      << "image/png";
}

// Both constructors keep the bytes in memory, so the size equals the data length (5 for 'hello'),
// a blob is present and no URL is set.
void TestPreviewFile::otherSources() {
    QFETCH(int, kind);
    QFETCH(QString, ownType);
    QFETCH(QString, givenName);
    QFETCH(QString, givenType);
    const QByteArray data("hello");
    const PreviewFile f = kind == 0 ? PreviewFile::fromBytes(data, givenName, givenType)
                                    : PreviewFile::fromBlob(data, ownType, givenName, givenType);
    QTEST(f.name(), "name");
    QTEST(f.mimeType(), "mime");
    QCOMPARE(f.size(), std::optional<qint64>(5));
    QVERIFY(f.hasBlob());
    QVERIFY(f.url().isEmpty());
    QCOMPARE(f.data(), data);
}

void TestPreviewFile::localFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Notes.CSV"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a,b\n1,2\n");
    file.close();
    const PreviewFile f = PreviewFile::fromSource(PreviewSource::fromUserText(QUrl::fromLocalFile(path).toString()));
    QCOMPARE(f.name(), QStringLiteral("Notes.CSV"));
    QCOMPARE(f.extension(), QStringLiteral("csv"));
    QCOMPARE(f.mimeType(), QStringLiteral("text/csv"));
    QCOMPARE(f.size(), std::optional<qint64>(8));
    QCOMPARE(f.localPath(), path);
    QVERIFY(!f.isRemote());
}

// Guards the table's shape: a fixed entry count, unique lower-case keys and exact-case lookup.
void TestPreviewFile::mimeTable() {
    const auto table = lumova::preview::mimeTable();
    QCOMPARE(table.size(), 269);
    QSet<QString> extensions;
    for (const auto& [extension, type] : table) {
        QVERIFY2(!extensions.contains(extension), qPrintable(extension));
        extensions.insert(extension);
        QCOMPARE(extension, extension.toLower());
    }
    QCOMPARE(mimeByExtension(u"ts"), QStringLiteral("text/typescript"));
    QCOMPARE(mimeByExtension(u"x_t"), QStringLiteral("application/x-parasolid"));
    QCOMPARE(mimeByExtension(u"m3u8"), QStringLiteral("application/vnd.apple.mpegurl"));
    // Lookup is case-sensitive, so an upper-case key misses and returns a null string; PreviewFile
    // lower-cases extensions before looking them up.
    QCOMPARE(mimeByExtension(u"PDF"), QString());
    // The office rule takes every word-processing, spreadsheet and presentation type: 28 types.
    QSet<QString> officeTypes;
    for (const auto& [extension, type] : table)
        if (matchesOffice(PreviewFile::fromBytes({}, QStringLiteral("x"), type))) officeTypes.insert(type);
    QCOMPARE(officeTypes.size(), 28);
}

QTEST_GUILESS_MAIN(TestPreviewFile)
#include "tst_previewfile.moc"
