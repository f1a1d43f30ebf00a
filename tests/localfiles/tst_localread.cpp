// One read of the agent's local file tool over a small fixture tree: listings (200 entries at
// most), text files whole and cut at 200 KiB with the size note, the kind hints, unsupported
// extensions, FIFOs and devices refused without blocking, caps checked before reading, pictures
// handed over for upload, and canonical paths that keep ".." and symbolic links from escaping a
// grant.
#include "localfiles/LocalGrants.h"
#include "localfiles/LocalPaths.h"
#include "localfiles/LocalRead.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace lumova::localfiles;

namespace {

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file of `size` bytes that takes no space (a hole).
bool sparseFile(const QString& path, qint64 size) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

// The error expected for extensions outside the readable set; ext is the extension with its dot,
// and the row with no extension passes "该" instead.
QString unsupported(const QString& ext) {
    return QStringLiteral("暂不支持解析 %1 格式。可读取文本类文件，或 docx/pdf/xlsx/pptx；也可以让用户把文件拖进对话上传。").arg(ext);
}

}  // namespace

// Reads run against a fixture built once in initTestCase under a canonical temporary root, which
// is also passed as home, so "~" resolves there.
class TestLocalRead : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Canonical, so expected error texts and grant comparisons match the paths the read reports.
    QString m_root;  // canonical
    QByteArray m_big;

    QString at(const QString& relative) const { return m_root + u'/' + relative; }
    LocalReadResult read(const QString& path, const QString& kind = QStringLiteral("read")) const {
        return readLocalPath(path, kind, {m_root, nullptr});
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        QDir root(m_root);
        // "docs" ends up with ten entries: notes.md, big.txt, Makefile, data.xyz, small.JPG,
        // huge.png, huge.docx, pipe.txt, sub and link-out.
        QVERIFY(root.mkpath("docs/sub") && root.mkpath("secret") && root.mkpath("many"));
        QVERIFY(writeFile(at("docs/notes.md"), QStringLiteral("# 笔记\n第一行\n").toUtf8()));
        m_big = QByteArray(300000, 'a');
        QVERIFY(writeFile(at("docs/big.txt"), m_big));
        QVERIFY(writeFile(at("docs/Makefile"), "all:\n"));
        QVERIFY(writeFile(at("docs/data.xyz"), "x"));
        QVERIFY(writeFile(at("docs/small.JPG"), "\xff\xd8\xff\xe0 not really"));
        // Each just over its cap, 21 MiB against 20 MB for pictures and 51 MiB against 50 MB for
        // documents; being holes, they cost no disk space.
        QVERIFY(sparseFile(at("docs/huge.png"), 21LL * 1024 * 1024));
        QVERIFY(sparseFile(at("docs/huge.docx"), 51LL * 1024 * 1024));
        // The FIFO has a .txt extension, so only its file type can refuse it; opening it for
        // reading would block with no writer.
        QVERIFY(::mkfifo(QFile::encodeName(at("docs/pipe.txt")).constData(), 0600) == 0);
        QVERIFY(writeFile(at("secret/key.txt"), "secret"));
        // A link inside docs to the sibling folder secret, so a path through it leads out of docs.
        QVERIFY(QFile::link(at("secret"), at("docs/link-out")));
        // 1000 empty files, more than a listing returns.
        for (int i = 0; i < 1000; ++i) QVERIFY(writeFile(at(QStringLiteral("many/f%1.txt").arg(i)), {}));
    }

    void listing() {
        const LocalReadResult r = read(at("docs"), "list");
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.hasList);
        QHash<QString, QJsonObject> byName;
        for (const QJsonValue& v : r.list) byName.insert(v.toObject().value("name").toString(), v.toObject());
        QCOMPARE(byName.size(), 10);
        // Size 19 is the UTF-8 byte count: 2 for "# ", 6 for 笔记, 9 for 第一行 and 2 newlines.
        QCOMPARE(byName["notes.md"], (QJsonObject{{"name", "notes.md"}, {"type", "文件"}, {"size", 19}}));
        QCOMPARE(byName["sub"], (QJsonObject{{"name", "sub"}, {"type", "目录"}}));
        QCOMPARE(byName["link-out"].value("type").toString(), QStringLiteral("目录"));  // followed
        // The frame carries the list only.
        const QJsonObject frame = r.responseFrame("r1");
        QCOMPARE(frame.value("type").toString(), QStringLiteral("local_read_response"));
        QCOMPARE(frame.value("id").toString(), QStringLiteral("r1"));
        QVERIFY(frame.value("ok").toBool());
        QVERIFY(!frame.contains("content") && !frame.contains("error") && !frame.contains("url"));

        const LocalReadResult many = read(at("many"), "list");
        QVERIFY(many.ok);
        // The listing stops at kMaxListEntries instead of all 1000.
        QCOMPARE(many.list.size(), kMaxListEntries);
    }

    void reads_data() {
        QTest::addColumn<QString>("path");  // relative to the fixture, or absolute
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");  // content, or the error
        QTest::newRow("text file") << "docs/notes.md" << "read" << true << QStringLiteral("# 笔记\n第一行\n");
        QTest::newRow("directory read") << "docs" << "read" << false
                                        << QStringLiteral("这是一个目录，请用 kind=list 列出内容：%1");
        QTest::newRow("file listed") << "docs/notes.md" << "list" << false << QStringLiteral("这不是目录：%1");
        // Any kind other than "list" is a read, so a directory gives the read error.
        QTest::newRow("any kind but list reads") << "docs" << "open" << false
                                                 << QStringLiteral("这是一个目录，请用 kind=list 列出内容：%1");
        // No extension counts as unsupported, like an unknown one.
        QTest::newRow("no extension") << "docs/Makefile" << "read" << false << unsupported("该");
        QTest::newRow("unknown extension") << "docs/data.xyz" << "read" << false << unsupported(".xyz");
        QTest::newRow("FIFO read") << "docs/pipe.txt" << "read" << false
                                   << QStringLiteral("只能读取普通文件或目录，这不是普通文件：%1");
        QTest::newRow("FIFO listed") << "docs/pipe.txt" << "list" << false << QStringLiteral("这不是目录：%1");
        // Absolute; a character device is refused by its type before any read.
        QTest::newRow("device") << "/dev/zero" << "read" << false
                                << QStringLiteral("只能读取普通文件或目录，这不是普通文件：%1");
        QTest::newRow("missing") << "docs/gone.txt" << "read" << false
                                 << QStringLiteral("无法访问路径 %1：No such file or directory");
        QTest::newRow("picture over 20 MiB") << "docs/huge.png" << "read" << false
                                             << QStringLiteral("图片过大（21MB），超过 20MB 上限：huge.png");
        QTest::newRow("document over 50 MiB") << "docs/huge.docx" << "read" << false
                                              << QStringLiteral("文档过大（51MB），超过 50MB 上限：huge.docx");
        // The read itself follows symbolic links; whether such a path is granted is checked
        // separately on canonical paths.
        QTest::newRow("through a symbolic link") << "docs/link-out/key.txt" << "read" << true << "secret";
    }
    void reads() {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        const QString full = path.startsWith(u'/') ? path : at(path);
        const LocalReadResult r = read(full, kind);
        QCOMPARE(r.ok, ok);
        if (ok) {
            QCOMPARE(r.content, expected);
        } else {
            // Where the message holds %1, it is the full path as passed to the read.
            QCOMPARE(r.error, expected.contains("%1") ? expected.arg(full) : expected);
            // A failed read puts the error in the frame and no content.
            QCOMPARE(r.responseFrame("x").value("error").toString(), r.error);
            QVERIFY(!r.responseFrame("x").contains("content"));
        }
    }

    // Over 204800 bytes: the first 204800 characters and the size note (300,000 bytes: 293KB).
    void largeTextIsCut() {
        const LocalReadResult r = read(at("docs/big.txt"));
        QVERIFY(r.ok);
        // kTextLimit is 204800; the file is ASCII, so bytes and characters agree, and 300000 /
        // 1024 ≈ 292.97 shows as 293KB.
        QCOMPARE(r.content, QString::fromLatin1(m_big.left(kTextLimit)) + QStringLiteral("\n…[文件较大（293KB），仅展示前 200KB]"));
        // 2 GiB: only the first 800 KiB are read.
        QVERIFY(sparseFile(at("docs/huge.log"), 2LL * 1024 * 1024 * 1024));
        const LocalReadResult huge = read(at("docs/huge.log"));
        QVERIFY(huge.ok);
        // The note gives the whole size, 2 GiB = 2097152KB, although only the start is read.
        QVERIFY(huge.content.endsWith(QStringLiteral("\n…[文件较大（2097152KB），仅展示前 200KB]")));
        // The hole reads as NUL characters with no newline, so the first newline starts the note,
        // after exactly kTextLimit characters.
        QCOMPARE(huge.content.indexOf(u'\n'), kTextLimit);
        QFile::remove(at("docs/huge.log"));
    }

    void homeAndSpellings_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("tilde") << "~/docs/notes.md";
        QTest::newRow("quoted") << "'~/docs/notes.md'";
        QTest::newRow("file url") << "file://%1/docs/notes.md";
        QTest::newRow("dot-dot") << "%1/docs/sub/../notes.md";
    }
    void homeAndSpellings() {
        QFETCH(QString, path);
        // Rows with %1 are filled with the root; the tilde and quoted rows resolve through the
        // home instead.
        const LocalReadResult r = read(path.contains("%1") ? path.arg(m_root) : path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.content, QStringLiteral("# 笔记\n第一行\n"));
    }

    // Pictures are read for upload (the caller uploads them); the MIME type goes by extension.
    void pictureForUpload() {
        const LocalReadResult r = read(at("docs/small.JPG"));
        QVERIFY(r.ok);
        QVERIFY(r.needsUpload);
        QCOMPARE(r.uploadName, QStringLiteral("small.JPG"));
        // Extension case is folded, ".JPG" giving "image/jpeg"; an extension with no type of its
        // own, such as ".tiff", gets "image/png".
        QCOMPARE(r.uploadMime, QStringLiteral("image/jpeg"));
        // The bytes are handed over unchanged; nothing checks that they form a real picture.
        QCOMPARE(r.uploadBytes, QByteArray("\xff\xd8\xff\xe0 not really"));
        QCOMPARE(imageMimeType(".svg"), QStringLiteral("image/svg+xml"));
        QCOMPARE(imageMimeType(".tiff"), QStringLiteral("image/png"));
    }

    // Grants are checked on canonical paths: ".." and symbolic links inside a granted folder
    // that lead out of it are not covered.
    void canonicalPathsKeepGrantsClosed_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("granted");
        QTest::newRow("inside") << "docs/notes.md" << true;
        QTest::newRow("dot-dot inside") << "docs/sub/../notes.md" << true;
        QTest::newRow("dot-dot out") << "docs/../secret/key.txt" << false;
        QTest::newRow("symbolic link out") << "docs/link-out/key.txt" << false;
        // A missing file is not granted, even inside the granted folder.
        QTest::newRow("missing") << "docs/none.txt" << false;
    }
    void canonicalPathsKeepGrantsClosed() {
        QFETCH(QString, path);
        QFETCH(bool, granted);
        // The grant is the docs folder; each path is made canonical first, resolving ".." and
        // links, then compared.
        const QList<Grant> grants{{normalizeGrantPath(at("docs")), "read"}};
        QCOMPARE(isPathGranted(canonicalLocalPath(at(path)), "read", grants), granted);
    }

    void documentTextCap() {
        // 204800 characters that take three UTF-8 bytes each come back uncut: the document cap
        // counts characters, not bytes.
        const QString small(kTextLimit, u'文');
        QCOMPARE(capDocumentText(small), small);
        const QString large(300000, u'x');
        // Same cut and rounding as a text file (300000 characters give 293KB), with 内容 in the note
        // instead of 文件.
        QCOMPARE(capDocumentText(large), large.left(kTextLimit) + QStringLiteral("\n…[内容较大（293KB），仅展示前 200KB]"));
        // The parsed text is headed by the file name in a line of its own.
        QCOMPARE(documentContent("a.docx", "正文"), QStringLiteral("【a.docx 解析结果】\n正文"));
    }
};

QTEST_GUILESS_MAIN(TestLocalRead)
#include "tst_localread.moc"
