// The archive reader over archives written in the test: what is listed (hidden entries, "./"
// names, traversal names, symbolic links, GB18030 names, a lone .gz, mislabelled and broken
// files), the password flow's outcomes, extraction under a cap, the entry cap and the sort order.
#include "ArchiveFixtures.h"
#include "preview/archive/ArchiveReader.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova::preview;
using lumova::test::FixtureEntry;
using lumova::test::FixtureOptions;
using lumova::test::writeArchive;

// Registered so these types can travel in QVariant, as test data columns do.
Q_DECLARE_METATYPE(QList<FixtureEntry>)
Q_DECLARE_METATYPE(FixtureOptions)

namespace {

// A regular file with one byte "x" unless data is given; the brace form leaves type File and zeros
// 0.
FixtureEntry file(const QByteArray& name, const QByteArray& data = "x") { return {name, data}; }

QStringList paths(const ArchiveListing& listing) {
    QStringList out;
    for (const ArchiveEntry& e : listing.entries) out << e.path;
    return out;
}

// Lists bytes held in memory, passing the name along with the first source field left empty; the
// lone .gz rows show the member named after it. Entries are sorted so results compare in
// sortEntries order.
ArchiveListing listBytes(const QByteArray& bytes, const QString& name = QStringLiteral("a.zip"),
                         const QString& password = {}) {
    ArchiveReadOptions options;
    options.password = password;
    ArchiveListing listing = ArchiveReader::list(ArchiveSource{{}, bytes, name}, options);
    ArchiveReader::sortEntries(listing.entries);
    return listing;
}

// Returns empty when the codec is not available, and the GB18030 row is then skipped.
QByteArray gb18030(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.isValid() ? QByteArray(encoder(text)) : QByteArray();
}

}  // namespace

class TestArchiveReader : public QObject {
    Q_OBJECT

private slots:
    void listing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("hidden");

        // Of these nine entries, the two "./" directories are neither listed nor counted. b.md and
        // docs/report.pdf are listed, and .DS_Store, both .git files, the __MACOSX entry and
        // docs/.hidden/x.txt count as 5 hidden.
        const QList<FixtureEntry> hiddenMix = {
            {"./", {}, FixtureEntry::Dir}, {"./docs/", {}, FixtureEntry::Dir}, file("./docs/report.pdf"),
            file("./.DS_Store"), file("./.git/config"), file("./.git/objects/ab/cd"),
            file("__MACOSX/docs/._report.pdf"), file("./b.md"), file("docs/.hidden/x.txt")};
        QTest::newRow("zip: hidden left out, ./ is the current folder")
            << writeArchive(hiddenMix) << "a.zip" << QStringList{"b.md", "docs/report.pdf"} << 5;
        // The same entries as GNU tar with gzip give the same result.
        QTest::newRow("GNU tar.gz with ./ names")
            << writeArchive(hiddenMix, {.format = "gnutar", .filter = "gzip"}) << "a.tar.gz"
            << QStringList{"b.md", "docs/report.pdf"} << 5;

        // The expected names show the rules: "../" and a leading "/" are dropped, "C:\\" goes and
        // backslashes become "/", and "ok/../../y.txt" becomes "ok/y.txt". The symlink is neither
        // listed nor counted as hidden.
        const QList<FixtureEntry> traversal = {
            file("../../x.txt"), file("/etc/passwd"), file("C:\\Windows\\evil.ini"), file("a\\b.txt"),
            {"link", {}, FixtureEntry::Symlink, 0, "/etc/shadow"}, file("ok/../../y.txt")};
        QTest::newRow("traversal names neutralised, symlink not listed")
            << writeArchive(traversal, {.format = "pax"}) << "t.tar"
            << QStringList{"a/b.txt", "etc/passwd", "ok/y.txt", "Windows/evil.ini", "x.txt"} << 0;

        const QString chinese = QStringLiteral("报告/第一季度数据.txt");
        const QByteArray gbName = gb18030(chinese);
        // Written under the C locale, so the ZIP carries the raw GB18030 bytes without the UTF-8
        // flag, and the reader has to decode them.
        if (!gbName.isEmpty())
            QTest::newRow("GB18030 names of a Windows ZIP")
                << writeArchive({file(gbName), file("plain.txt")}, {.plainLocale = true}) << "cn.zip"
                << QStringList{chinese, "plain.txt"} << 0;
        QTest::newRow("UTF-8 names")
            << writeArchive({file(chinese.toUtf8())}) << "u.zip" << QStringList{chinese} << 0;

        // "raw" with a filter makes one compressed stream; its member is named by dropping the
        // suffix, "notes.txt.gz" giving "notes.txt", and for "log.XZ" case is ignored.
        QTest::newRow("lone .gz: one member named after the file")
            << writeArchive({file("data", "hello")}, {.format = "raw", .filter = "gzip"}) << "notes.txt.gz"
            << QStringList{"notes.txt"} << 0;
        QTest::newRow("lone .xz") << writeArchive({file("data", "hello")}, {.format = "raw", .filter = "xz"})
                                  << "log.XZ" << QStringList{"log"} << 0;
        // The bytes decide the format, not the extension.
        QTest::newRow(".tar.gz that is really a ZIP")
            << writeArchive({file("inner/a.txt")}) << "x.tar.gz" << QStringList{"inner/a.txt"} << 0;
        // Zero bytes give an empty listing without failure.
        QTest::newRow("zero-byte .zip is empty") << QByteArray() << "empty.zip" << QStringList{} << 0;
        QTest::newRow("7z") << writeArchive({file("a/1.txt"), file("b.txt")}, {.format = "7zip"}) << "s.7z"
                            << QStringList{"a/1.txt", "b.txt"} << 0;
    }
    void listing() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        QFETCH(int, hidden);
        const ArchiveListing listing = listBytes(bytes, name);
        QCOMPARE(listing.error, QString());
        QCOMPARE(int(listing.failure), int(ArchiveFailure::None));
        QCOMPARE(paths(listing), expected);
        QCOMPARE(listing.hiddenCount, hidden);
    }

    // contains("") is true for any text, so only the plain-text row checks the message itself; the
    // others just require a failure with some text.
    void brokenInput_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("errorPart");
        const QByteArray sevenZip = writeArchive({file("a.txt", QByteArray(5000, 'a')), file("b.txt", "b")},
                                                 {.format = "7zip"});
        QTest::newRow("truncated 7z") << sevenZip.left(sevenZip.size() / 2) << "t.7z" << "";
        QTest::newRow("plain text is no archive") << QByteArray("just some text\n") << "a.zip" << "无法识别";
        // Only the first 40 bytes of a ZIP remain.
        QTest::newRow("truncated zip central directory")
            << writeArchive({file("a.txt", QByteArray(3000, 'a'))}).left(40) << "a.zip" << "";
    }
    void brokenInput() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, errorPart);
        const ArchiveListing listing = listBytes(bytes, name);
        QCOMPARE(int(listing.failure), int(ArchiveFailure::Other));
        QVERIFY2(!listing.error.isEmpty(), "a failure always has a text");
        QVERIFY2(listing.error.contains(errorPart, Qt::CaseInsensitive), qPrintable(listing.error));
        QVERIFY(listing.entries.isEmpty());
    }

    void password_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("error");
        const QList<FixtureEntry> content = {file("docs/plan.txt", "secret plan"), file("readme.md", "readme")};
        const QByteArray zipCrypto = writeArchive(content, {.options = "zip:encryption=zipcrypt", .passphrase = "letmein"});
        const QByteArray aes = writeArchive(content, {.options = "zip:encryption=aes256", .passphrase = "letmein"});
        // Each cipher gets three rows: no password, wrong password and the right one.
        for (const auto& [label, bytes] : {std::pair{"zipcrypt", zipCrypto}, std::pair{"aes256", aes}}) {
            QTest::addRow("%s without password", label) << bytes << "p.zip" << "" << int(ArchiveFailure::NeedsPassword) << "";
            QTest::addRow("%s wrong password", label) << bytes << "p.zip" << "nope" << int(ArchiveFailure::WrongPassword)
                                                       << "密码错误或压缩包已损坏";
            QTest::addRow("%s right password", label) << bytes << "p.zip" << "letmein" << int(ArchiveFailure::None) << "";
        }
        // The encrypted 7z archives come from fixture files on disk.
        const QByteArray data7z = fixture("enc-data.7z"), headers7z = fixture("enc-headers.7z");
        // Encrypted 7z data without a password asks for one with no text. Given a password, it
        // reports unsupported encryption.
        QTest::newRow("7z encrypted data") << data7z << "s.7z" << "" << int(ArchiveFailure::NeedsPassword) << "";
        QTest::newRow("7z encrypted data, password: unsupported")
            << data7z << "s.7z" << "letmein" << int(ArchiveFailure::UnsupportedCrypto)
            << archiveUnsupportedEncryptionText("7z");
        // With encrypted headers, even the listing needs the password, and the missing password
        // comes with a message.
        QTest::newRow("7z encrypted headers") << headers7z << "h.7z" << "" << int(ArchiveFailure::NeedsPassword)
                                              << "该压缩包需要密码，请输入密码后重试";
        QTest::newRow("7z encrypted headers, password: unsupported")
            << headers7z << "h.7z" << "letmein" << int(ArchiveFailure::UnsupportedCrypto)
            << archiveUnsupportedEncryptionText("7z");
    }
    void password() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, failure);
        QFETCH(QString, error);
        // fixture() returns empty bytes when a file cannot be read, so this catches a missing 7z
        // fixture.
        QVERIFY(!bytes.isEmpty());
        const ArchiveListing listing = listBytes(bytes, name, password);
        QCOMPARE(listing.error, error);
        QCOMPARE(int(listing.failure), failure);
        // A failed listing carries no entries.
        if (failure != int(ArchiveFailure::None)) {
            QVERIFY(listing.entries.isEmpty());
            return;
        }
        QCOMPARE(paths(listing), (QStringList{"docs/plan.txt", "readme.md"}));
        // After sorting, docs/plan.txt comes first and is flagged as encrypted.
        QVERIFY(listing.entries.first().encrypted);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ArchiveReadOptions options;
        options.password = password;
        const ArchiveEntry& plan = listing.entries.first();
        // Extraction needs the same password again in its own options.
        const ArchiveExtraction x = ArchiveReader::extract(ArchiveSource{{}, bytes, name}, plan.index, plan.path, &out,
                                                           kArchivePreviewCap, options);
        QCOMPARE(int(x.failure), int(ArchiveFailure::None));
        QCOMPARE(out.data(), QByteArray("secret plan"));
    }

    // Extraction trusts no declared size: the stream stops at the cap, with exactly cap bytes.
    void extractionCap_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("capped");
        QTest::addColumn<qint64>("written");
        const qint64 mib = 1024 * 1024;
        // 3 MiB of zeros compresses to a small archive.
        const QByteArray bomb = writeArchive({{"zeros.bin", {}, FixtureEntry::File, 3 * mib}});
        // With a 1 MiB cap, extraction stops at exactly 1 MiB and reports capped.
        QTest::newRow("ratio bomb stops at the cap") << bomb << mib << true << mib;
        // A 3 MiB cap on a 3 MiB entry writes everything and is not capped.
        QTest::newRow("exactly the cap is not over it") << bomb << 3 * mib << false << 3 * mib;
        QTest::newRow("tar.xz bomb") << writeArchive({{"zeros.bin", {}, FixtureEntry::File, 3 * mib}},
                                                     {.format = "pax", .filter = "xz"})
                                     << mib + 1 << true << mib + 1;
    }
    void extractionCap() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, cap);
        QFETCH(bool, capped);
        QFETCH(qint64, written);
        const ArchiveListing listing = listBytes(bytes);
        QCOMPARE(listing.entries.size(), 1);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const ArchiveEntry& entry = listing.entries.first();
        // No name is given, so the format is taken from the bytes alone.
        const ArchiveExtraction x = ArchiveReader::extract(ArchiveSource{{}, bytes, {}}, entry.index, entry.path, &out, cap);
        QCOMPARE(int(x.failure), int(ArchiveFailure::None));
        QCOMPARE(x.capped, capped);
        QCOMPARE(x.written, written);
        QCOMPARE(qint64(out.data().size()), written);
    }

    void extractionChecksTheEntry() {
        const QByteArray bytes = writeArchive({file("a.txt", "A"), file("b.txt", "B")});
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const ArchiveSource source{{}, bytes, {}};
        // Index 1 holds b.txt, so the path check passes and "B" is written.
        QCOMPARE(int(ArchiveReader::extract(source, 1, "b.txt", &out, 10).failure), int(ArchiveFailure::None));
        QCOMPARE(out.data(), QByteArray("B"));
        // An index whose path no longer matches, or beyond the end: not found, nothing written.
        QCOMPARE(int(ArchiveReader::extract(source, 0, "b.txt", &out, 10).failure), int(ArchiveFailure::NotFound));
        QCOMPARE(int(ArchiveReader::extract(source, 7, "b.txt", &out, 10).failure), int(ArchiveFailure::NotFound));
        // Still only "B", so the failed calls appended nothing.
        QCOMPARE(out.data(), QByteArray("B"));
        // The member of a lone .gz.
        const QByteArray gz = writeArchive({file("data", "hello")}, {.format = "raw", .filter = "gzip"});
        QBuffer member;
        member.open(QIODevice::WriteOnly);
        // A lone .gz has one member at index 0, named after the file.
        const ArchiveExtraction x = ArchiveReader::extract(ArchiveSource{{}, gz, "notes.txt.gz"}, 0, "notes.txt", &member, 100);
        QCOMPARE(int(x.failure), int(ArchiveFailure::None));
        QCOMPARE(member.data(), QByteArray("hello"));
    }

    void entryCap() {
        QList<FixtureEntry> many;
        many.reserve(kArchiveMaxEntries + 1);
        // i runs from 0 to kArchiveMaxEntries inclusive, one entry over the cap.
        for (int i = 0; i <= kArchiveMaxEntries; ++i) many.append({"f" + QByteArray::number(i), {}});
        const ArchiveListing listing = listBytes(writeArchive(many, {.format = "zip", .options = "zip:compression=store"}));
        QCOMPARE(int(listing.failure), int(ArchiveFailure::None));
        // Going over the cap truncates the listing, keeps exactly kArchiveMaxEntries entries and
        // is not a failure.
        QVERIFY(listing.truncated);
        QCOMPARE(listing.entries.size(), kArchiveMaxEntries);
    }

    void cancelStopsAtOnce() {
        // Set before the call, so the listing is cancelled before any entry is read.
        std::atomic_bool cancel{true};
        ArchiveReadOptions options;
        options.cancel = &cancel;
        const ArchiveListing listing =
            ArchiveReader::list(ArchiveSource{{}, writeArchive({file("a.txt")}), {}}, options);
        QCOMPARE(int(listing.failure), int(ArchiveFailure::Cancelled));
    }

    void sortOrder() {
        QList<ArchiveEntry> entries;
        for (const char* name : {"中文.txt", "b.txt", "a10.txt", "Zeta.txt", "阿.txt", "a2.txt"})
            entries.append({QString::fromUtf8(name)});
        ArchiveReader::sortEntries(entries);
        QStringList sorted;
        for (const ArchiveEntry& e : entries) sorted << e.path;
        // Chinese collation: Han in pinyin order before Latin, case ignored, numbers by value.
        QCOMPARE(sorted, (QStringList{"阿.txt", "中文.txt", "a2.txt", "a10.txt", "b.txt", "Zeta.txt"}));
    }

    // Type and icon follow the extension after the last dot with case ignored. A name without a
    // dot matches nothing, even "docs/pdf".
    void entryRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("icon");
        QTest::newRow("notes.PY: unknown type, shown as text by the viewer") << "src/notes.PY" << "application/octet-stream" << "file";
        QTest::newRow("upper-case extension") << "a/PHOTO.JPG" << "image/jpeg" << "image";
        QTest::newRow("no dot: the whole name matches nothing") << "Makefile" << "application/octet-stream" << "file";
        QTest::newRow("no dot, named like an extension") << "docs/pdf" << "application/octet-stream" << "file";
        QTest::newRow("csv is text/csv with the spreadsheet icon") << "t.csv" << "text/csv" << "excel";
        QTest::newRow("pptx") << "s.pptx" << "application/vnd.openxmlformats-officedocument.presentationml.presentation" << "powerpoint";
        QTest::newRow("ts") << "x.ts" << "text/typescript" << "text";
    }
    void entryRules() {
        QFETCH(QString, name);
        QFETCH(QString, mimeType);
        QFETCH(QString, icon);
        QCOMPARE(entryMimeType(name), mimeType);
        QCOMPARE(entryIconKind(name), icon);
    }

    // The rows show the expected text: 100 B rounds up to 1 KB, 1536 B to 2 KB, 3.5 MiB keeps one
    // decimal and 12.4 MiB shows as a whole "12 MB".
    void entrySizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << "0 B";
        QTest::newRow("100 B is at least 1 KB") << qint64(100) << "1 KB";
        QTest::newRow("1.5 KiB rounds") << qint64(1536) << "2 KB";
        QTest::newRow("3.5 MiB, one decimal") << qint64(3.5 * 1048576) << "3.5 MB";
        QTest::newRow("12.4 MiB, whole") << qint64(12.4 * 1048576) << "12 MB";
        QTest::newRow("70 MiB") << qint64(70) * 1048576 << "70 MB";
    }
    void entrySizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(entrySizeText(bytes), text);
    }

private:
    // Reads from the fixture folder and returns empty bytes if the file cannot be opened.
    static QByteArray fixture(const char* name) {
        QFile f(QStringLiteral(LUMOVA_ARCHIVE_FIXTURES "/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The reader tests need no GUI application object.
QTEST_GUILESS_MAIN(TestArchiveReader)
#include "tst_archivereader.moc"
