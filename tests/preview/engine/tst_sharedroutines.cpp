/*
 * Exercises the engine's shared helpers: text decoding with encoding detection, two byte-size
 * formatters, password-error detection, origin-bound bearer authorisation, text search over
 * segments, card content, temporary object URLs and the asynchronous file readers. Most checks are
 * data driven, with each _data function filling named columns for its paired slot. The reader
 * checks spin the event loop through QTRY_VERIFY, because results arrive later through a context
 * object.
 */
#include "preview/engine/Cards.h"
#include "preview/engine/FileSource.h"
#include "preview/engine/PasswordError.h"
#include "preview/engine/SizeText.h"
#include "preview/engine/TextDecoding.h"
#include "preview/engine/TextSearch.h"

#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova::preview;

class TestSharedRoutines : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void cardSize_data();
    void cardSize();
    void compactSize_data();
    void compactSize();
    void passwordError_data();
    void passwordError();
    void bearerOnlyForTheOrigin_data();
    void bearerOnlyForTheOrigin();
    void searchMatches_data();
    void searchMatches();
    void cards();
    void objectUrl();
    void readOffTheGuiThread();
};

void TestSharedRoutines::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoding");
    // The same mixed CJK and ASCII string is reused by the BOM rows, so every encoding is checked
    // against one expected text.
    const QString hello = QStringLiteral("你好 Lumova");
    QTest::newRow("utf-8 BOM") << QByteArray("\xEF\xBB\xBF") + hello.toUtf8() << hello << "UTF-8 (BOM)";
    // A UTF-8 BOM fixes the encoding even when a later byte is invalid; the bad byte becomes
    // U+FFFD instead of causing another guess.
    QTest::newRow("utf-8 BOM, bad byte replaced") << QByteArray("\xEF\xBB\xBF" "a\xFF" "b")
                                                  << QStringLiteral("a\uFFFDb") << "UTF-8 (BOM)";
    QByteArray le("\xFF\xFE");
    le += QByteArray(reinterpret_cast<const char*>(hello.utf16()), hello.size() * 2);
    QTest::newRow("utf-16le BOM") << le << hello << "UTF-16LE";
    QByteArray be("\xFE\xFF");
    // Builds big-endian bytes by hand, high byte first for each UTF-16 code unit.
    for (QChar c : hello) be += char(c.unicode() >> 8), be += char(c.unicode() & 0xFF);
    QTest::newRow("utf-16be BOM") << be << hello << "UTF-16BE";
    QTest::newRow("plain utf-8") << hello.toUtf8() << hello << "UTF-8";
    // Empty input is reported as UTF-8 with a null string.
    QTest::newRow("empty") << QByteArray() << QString() << "UTF-8";
    QTest::newRow("astral plane") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("\U0001F600") << "UTF-8";
    // 中文编码 in GBK.
    QTest::newRow("gbk text") << QByteArray("\xD6\xD0\xCE\xC4\xB1\xE0\xC2\xEB") << QStringLiteral("中文编码")
                              << "GB18030";
    // Many ASCII bytes do not outweigh a short run of high bytes that only GB18030 decodes
    // cleanly.
    QTest::newRow("gbk among ascii") << QByteArray("a long ascii line with one word: \xD6\xD0\xCE\xC4\n")
                                     << QStringLiteral("a long ascii line with one word: 中文\n") << "GB18030";
    // Input that stops mid-character still picks GB18030, and the dangling lead byte becomes
    // U+FFFD.
    QTest::newRow("gbk cut at end") << QByteArray("\xD6\xD0\xCE") << QStringLiteral("中\uFFFD") << "GB18030";
    // A few bad bytes in UTF-8 stay UTF-8 (replaced), never a whole file of GB18030 mojibake.
    QTest::newRow("utf-8 cut at end") << QByteArray("日志完成\n") + QByteArray("\xE4\xB8")
                                      << QStringLiteral("日志完成\n\uFFFD") << "UTF-8 (lenient)";
    // Four valid lines and then one stray byte: the expected text keeps every line and replaces
    // only that byte.
    QTest::newRow("one bad byte in a utf-8 log") << QByteArray("服务启动完成\n").repeated(4) + "\xFF" + QByteArray("结束")
                                                 << QStringLiteral("服务启动完成\n").repeated(4) + QStringLiteral("\uFFFD结束")
                                                 << "UTF-8 (lenient)";
    QTest::newRow("one bad byte") << QByteArray("abc\x80") << QStringLiteral("abc\uFFFD") << "UTF-8 (lenient)";
    // A lone Latin-1 byte is not decoded as Latin-1; it falls to lenient UTF-8 and becomes U+FFFD.
    QTest::newRow("latin-1 byte") << QByteArray("caf\xE9\n") << QStringLiteral("caf\uFFFD\n") << "UTF-8 (lenient)";
    QTest::newRow("one bad byte in chinese") << QByteArray("\xE4\xBD\xA0\xFF") << QStringLiteral("你\uFFFD")
                                             << "UTF-8 (lenient)";
    QTest::newRow("truncated sequence") << QByteArray("ok\xE4\xBD") << QStringLiteral("ok\uFFFD") << "UTF-8 (lenient)";
    // C0 AF is an overlong "/" in UTF-8: never accepted as UTF-8; as GBK it is a character.
    QTest::newRow("overlong utf-8") << QByteArray("a\xC0\xAF") << QStringLiteral("a\u8721") << "GB18030";
    // The text column is null here, so decode compares only the encoding label for this row.
    QTest::newRow("surrogate in utf-8") << QByteArray("\xED\xA0\x80") << QString() << "GB18030";
    // NUL bytes: every other byte is UTF-16 without a BOM; anywhere else the file is binary.
    QTest::newRow("utf-16le without bom") << QByteArray("h\0i\0 \0\x2D\x4E\n\0", 10) << QStringLiteral("hi 中\n")
                                          << "UTF-16LE (no BOM)";
    QTest::newRow("utf-16be without bom") << QByteArray("\0h\0i\0\n", 6) << QStringLiteral("hi\n") << "UTF-16BE (no BOM)";
    // NUL bytes that do not follow the alternating UTF-16 pattern make the data binary, and no
    // text is compared.
    QTest::newRow("binary") << QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0", 20) << QString()
                            << "binary";
}

// encodingName turns the detected enum into the label that the encoding column holds.
void TestSharedRoutines::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const DecodedText decoded = decodeText(bytes);
    QTEST(encodingName(decoded.encoding), "encoding");
    // A null expected text means only the encoding is checked, except for empty input, whose
    // decoded text must also match.
    if (!text.isNull() || bytes.isEmpty()) QCOMPARE(decoded.text, text);
    // For input without a BOM or NUL byte, isValidUtf8 must agree exactly with the decoder
    // choosing strict UTF-8, so every lenient and GB18030 row must report invalid.
    if (!bytes.startsWith("\xEF\xBB\xBF") && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF") &&
        !bytes.contains('\0'))
        QCOMPARE(isValidUtf8(bytes), decoded.encoding == TextEncoding::Utf8);
}

void TestSharedRoutines::cardSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    // Kilobytes are shown with one decimal.
    QTest::newRow("1024") << qint64(1024) << "1.0 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    // Halves round up: 1280 bytes is 1.25 KB, shown as 1.3.
    QTest::newRow("tie 1.25 rounds up") << qint64(1280) << "1.3 KB";
    QTest::newRow("tie 1.75 rounds up") << qint64(1792) << "1.8 KB";
    // One byte under 1 MiB is 1023.999 KB, which rounds to 1024.0 KB rather than switching to MB.
    QTest::newRow("just below 1 MiB") << qint64(1048575) << "1024.0 KB";
    // Megabytes are shown with two decimals.
    QTest::newRow("1 MiB") << qint64(1048576) << "1.00 MB";
    QTest::newRow("tie 1.125 MiB rounds up") << qint64(1179648) << "1.13 MB";
    // MB is the largest unit here, so 5 GiB is 5 × 1024 = 5120.00 MB.
    QTest::newRow("5 GiB has no larger unit") << qint64(5) * 1024 * 1024 * 1024 << "5120.00 MB";
}

void TestSharedRoutines::cardSize() {
    QFETCH(qint64, bytes);
    QTEST(formatCardSize(bytes), "text");
    // A missing size formats as an empty string.
    QCOMPARE(formatCardSize(std::nullopt), QString());
}

void TestSharedRoutines::compactSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Negative sizes clamp to 0 B.
    QTest::newRow("negative") << qint64(-1) << "0 B";
    QTest::newRow("bytes") << qint64(1000) << "1000 B";
    // Precision drops as the value grows: two decimals below 10 and one from 10 up, so 1536 bytes
    // is 1.50 KB and 10240 bytes is 10.0 KB.
    QTest::newRow("1536") << qint64(1536) << "1.50 KB";
    QTest::newRow("10240") << qint64(10240) << "10.0 KB";
    QTest::newRow("tie 1.125 KB") << qint64(1152) << "1.13 KB";
    QTest::newRow("tie 10.25 KB") << qint64(10496) << "10.3 KB";
    // 600000 / 1024 = 585.94, shown with one decimal.
    QTest::newRow("585.9 KB") << qint64(600000) << "585.9 KB";
    QTest::newRow("MB") << qint64(5) * 1024 * 1024 << "5.00 MB";
    // GB is the top unit, so 3 TiB becomes 3 × 1024 = 3072.0 GB.
    QTest::newRow("GB is the largest") << qint64(3) * 1024 * 1024 * 1024 * 1024 << "3072.0 GB";
}

void TestSharedRoutines::compactSize() {
    QFETCH(qint64, bytes);
    QTEST(formatCompactSize(bytes), "text");
}

void TestSharedRoutines::passwordError_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("password");
    QTest::newRow("PasswordException") << "PasswordException" << "No password given" << true;
    QTest::newRow("encrypted word") << "" << "File is Encrypted." << true;
    QTest::newRow("permission") << "" << "permission denied" << true;
    // Keywords count only as whole words, so 'unprotectedness' and 'passwords' do not match.
    QTest::newRow("part of a word does not count") << "" << "unprotectedness passwords" << false;
    QTest::newRow("chinese") << "" << "文档受保护" << true;
    QTest::newRow("chinese password") << "" << "需要密码" << true;
    // An unrelated error name and message is not a password error.
    QTest::newRow("other") << "FormatError" << "Invalid XRef table" << false;
}

void TestSharedRoutines::passwordError() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTEST(isPasswordError(name, message), "password");
}

void TestSharedRoutines::bearerOnlyForTheOrigin_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("authorised");
    // Only the exact origin gets the header: the https scheme, the same host ignoring case, and
    // port 443 whether it is written or implied.
    QTest::newRow("service origin") << "https://api.lumova.test/files/a.pdf" << true;
    QTest::newRow("explicit default port") << "https://api.lumova.test:443/x" << true;
    QTest::newRow("host case") << "https://API.lumova.test/x" << true;
    QTest::newRow("other port") << "https://api.lumova.test:8443/x" << false;
    QTest::newRow("plain http") << "http://api.lumova.test/x" << false;
    // A longer host that merely starts with the origin's host must not match.
    QTest::newRow("prefix trick") << "https://api.lumova.test.evil.example/x" << false;
    // The text before '@' is userinfo, so the real host here is the other one.
    QTest::newRow("userinfo trick") << "https://api.lumova.test@evil.example/x" << false;
    QTest::newRow("other host") << "https://cdn.example/x" << false;
}

void TestSharedRoutines::bearerOnlyForTheOrigin() {
    QFETCH(QString, url);
    const RequestAuthoriser authorise = bearerForOrigin(QUrl(QStringLiteral("https://api.lumova.test")),
                                                        [] { return QStringLiteral("tok"); });
    QNetworkRequest request{QUrl(url)};
    authorise(request);
    QFETCH(bool, authorised);
    // An unauthorised request has no Authorization header at all, which rawHeader reports as an
    // empty array.
    QCOMPARE(request.rawHeader("Authorization"), authorised ? QByteArray("Bearer tok") : QByteArray());
}

void TestSharedRoutines::searchMatches_data() {
    QTest::addColumn<QStringList>("segments");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("starts");   // segment * 1000 + start
    // Matching ignores case, so 'AB' counts for 'ab'.
    QTest::newRow("ab in ABAB ab") << QStringList{"ABAB ab"} << "ab" << QList<int>{0, 2, 5};
    // After a match the scan resumes past it, so 'aaaa' gives starts 0 and 2, not 0, 1 and 2.
    QTest::newRow("non-overlapping") << QStringList{"aaaa"} << "aa" << QList<int>{0, 2};
    // The query is trimmed before matching, and reported lengths use the trimmed size.
    QTest::newRow("trimmed query") << QStringList{"x ab"} << "  ab " << QList<int>{2};
    QTest::newRow("blank query") << QStringList{"ab"} << "   " << QList<int>{};
    // Matches stay inside one segment: 'a' and 'b' do not join, so only segment 2 at start 0
    // (2000) counts.
    QTest::newRow("never across segments") << QStringList{"a", "b", "ab"} << "ab" << QList<int>{2000};
    // A blank segment keeps its index, so the match is reported in segment 1 (1000).
    QTest::newRow("whitespace-only segment skipped") << QStringList{"  ", "Ab"} << "ab" << QList<int>{1000};
    // Starts are counted in UTF-16 units, where each CJK character here is one unit, so the second
    // match starts at 4.
    QTest::newRow("chinese") << QStringList{"中文编码中文"} << "中文" << QList<int>{0, 4};
}

void TestSharedRoutines::searchMatches() {
    QFETCH(QStringList, segments);
    QFETCH(QString, query);
    QList<int> starts;
    for (const TextMatch& m : findTextMatches(segments, query)) {
        // Every match is as long as the trimmed query.
        QCOMPARE(m.length, query.trimmed().size());
        starts.append(m.segment * 1000 + m.start);
    }
    QTEST(starts, "starts");
}

void TestSharedRoutines::cards() {
    const PreviewFile remote = PreviewFile::fromUrl(QStringLiteral("https://h/model.glb"));
    // Default messages are Chinese, and Inline mode leaves the download button unfocused; rows run
    // name, extension, type, size, then source kind.
    const auto zh = FallbackCardContent::build(remote, PreviewMessages(), FallbackMode::Inline);
    QCOMPARE(zh.title, QStringLiteral("当前文件暂不支持在线预览"));
    QCOMPARE(zh.rows.size(), 5);
    QCOMPARE(zh.rows[1].value, QStringLiteral(".glb"));
    QCOMPARE(zh.rows[2].value, QStringLiteral("model/gltf-binary"));
    QCOMPARE(zh.rows[3].value, QStringLiteral("未知"));   // URL sources have no size
    QCOMPARE(zh.rows[4].value, QStringLiteral("远程 URL"));
    QVERIFY(!zh.focusDownload);

    // 1536 unnamed bytes become 'buffer' with an unknown extension, an undeclared type and a size
    // of 1.5 KB.
    const PreviewFile bytes = PreviewFile::fromBytes(QByteArray(1536, 'x'));
    // An English locale with one override: downloadFile replaces the button text while every other
    // string uses the built-in English, and Download mode focuses the button.
    const auto en = FallbackCardContent::build(bytes, PreviewMessages(QStringLiteral("en-US"),
                                                                      {{QStringLiteral("downloadFile"), QStringLiteral("Save")}}),
                                               FallbackMode::Download);
    QCOMPARE(en.title, QStringLiteral("This file can be downloaded and opened locally"));
    QCOMPARE(en.rows[0].value, QStringLiteral("buffer"));
    QCOMPARE(en.rows[1].value, QStringLiteral("Unknown"));
    QCOMPARE(en.rows[2].value, QStringLiteral("Not declared"));
    QCOMPARE(en.rows[3].value, QStringLiteral("1.5 KB"));
    QCOMPARE(en.rows[4].value, QStringLiteral("Local or in-memory file"));
    QCOMPARE(en.downloadText, QStringLiteral("Save"));
    QVERIFY(en.focusDownload);

    const auto locked = EncryptedCardContent::build(PreviewFile::fromBytes({}, {}, QStringLiteral("application/pdf")));
    QCOMPARE(locked.title, QStringLiteral("文件已加密，无法在线预览"));
    QCOMPARE(locked.rows[0].value, QStringLiteral("buffer"));
    QCOMPARE(locked.rows[1].value, QStringLiteral("application/pdf"));   // no extension: the type
    // The custom content takes title, line and download text in that order; its empty line falls
    // back to the default message.
    const auto custom = EncryptedCardContent::build(PreviewFile::fromBytes({}, QStringLiteral("a.docx")),
                                                    {QStringLiteral("T"), {}, QStringLiteral("L")});
    QCOMPARE(custom.title, QStringLiteral("T"));
    QCOMPARE(custom.line, QStringLiteral("请下载后在本地输入密码打开，或上传解密后的文件。"));
    QCOMPARE(custom.downloadText, QStringLiteral("L"));
    QCOMPARE(custom.rows[1].value, QStringLiteral(".docx"));
}

void TestSharedRoutines::objectUrl() {
    QUrl tempUrl;
    {
        // In-memory data is written to a temporary file and exposed as a file URL; leaving the
        // scope destroys the last ObjectUrl copy, which removes the file.
        const ObjectUrl url = fileObjectUrl(PreviewFile::fromBytes("abc", QStringLiteral("x.txt")));
        QVERIFY(url.isTemporary());
        tempUrl = url.url();
        QFile file(tempUrl.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("abc"));
    }
    QVERIFY2(!QFile::exists(tempUrl.toLocalFile()), "a temporary URL is released with its last copy");
    // Remote files reuse their own URL and nothing temporary is created.
    const ObjectUrl remote = fileObjectUrl(PreviewFile::fromUrl(QStringLiteral("https://h/a.png")));
    QVERIFY(!remote.isTemporary());
    QCOMPARE(remote.url(), QUrl(QStringLiteral("https://h/a.png")));
}

void TestSharedRoutines::readOffTheGuiThread() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gbk.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\xD6\xD0\xCE\xC4");
    f.close();
    QObject context;
    std::optional<TextResult> text;
    // The callback is tied to the context object and runs later from the event loop, never inside
    // the call.
    readFileText(PreviewFile::fromLocalFile(path), &context, [&](TextResult r) { text = std::move(r); });
    QVERIFY(!text);   // never answered synchronously
    QTRY_VERIFY(text.has_value());
    QVERIFY(text->ok());
    QCOMPARE(text->text, QStringLiteral("中文"));
    // Without a BOM and with bytes that are not valid UTF-8, the reader decodes like decodeText
    // and picks GB18030.
    QCOMPARE(text->encoding, TextEncoding::Gb18030);

    std::optional<BytesResult> bytes;
    // ReadLimits{3} caps the read below the 4-byte file, so the callback gets the size error
    // instead of data.
    readFileBytes(PreviewFile::fromLocalFile(path), &context, [&](BytesResult r) { bytes = std::move(r); }, ReadLimits{3});
    QTRY_VERIFY(bytes.has_value());
    QCOMPARE(bytes->error, QStringLiteral("File is too large to preview."));

    bytes.reset();
    readFileBytes(PreviewFile::fromLocalFile(dir.filePath(QStringLiteral("missing"))), &context,
                  [&](BytesResult r) { bytes = std::move(r); });
    QTRY_VERIFY(bytes.has_value());
    // A missing file reports failure through the same callback.
    QVERIFY(!bytes->ok());

    // A context that dies first never hears back.
    bool called = false;
    {
        // The context is destroyed before the event loop runs, so its pending result is dropped
        // and the callback never fires.
        QObject shortLived;
        readFileBytes(PreviewFile::fromBytes("x"), &shortLived, [&](BytesResult) { called = true; });
    }
    QTest::qWait(20);
    QVERIFY(!called);
}

QTEST_GUILESS_MAIN(TestSharedRoutines)
#include "tst_sharedroutines.moc"
