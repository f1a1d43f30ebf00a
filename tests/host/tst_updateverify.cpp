// The update verifier: versions, release manifests, minisign signatures made by the real minisign
// tool, the trusted-comment rule, the install-location check and the bundle unpacker's refusals.
#include "host/update/BundleInstaller.h"
#include "host/update/InstallLocation.h"
#include "host/update/Minisign.h"
#include "host/update/ReleaseManifest.h"
#include "host/update/SemVer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>

using namespace lumova;

namespace {

// Tests the update verifier's parts without any network: version parsing and order, manifest
// parsing, minisign signatures, trusted-comment matching, update URLs and install-location checks.
// It also covers installation detection, read-only error mapping, and the bundle unpacker and
// installer. initTestCase makes two key pairs and several signatures with the real minisign tool
// in m_dir, plus altered copies, and the signature tests read them from there; when the tool is
// absent those tests skip. tarGz writes archives entry by entry with libarchive, so the unpacker
// can be given entries a tar tool would not write.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open records a test failure and returns from this helper only; the calling test carries
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The brace lists below fill members in this order: path, content, link, dir, hardlink, type.
// tarGz checks dir, then hardlink, then a non-null link, then type, and otherwise writes a regular
// file.
struct Entry {
    QByteArray path{};
    QByteArray content{};    // regular file
    // A default-constructed value is null, which isNull() tells apart from a set target such as
    // ".".
    QByteArray link{};       // symbolic link target when set
    bool dir = false;
    bool hardlink = false;   // `link` as a hard link
    int type = 0;            // another file type (AE_IFIFO …)
};

// A .tar.gz with exactly the entries given (the tar tool would clean many of them up).
QByteArray tarGz(const QList<Entry>& entries) {
    QByteArray out;
    archive* a = archive_write_new();
    // The archive is gzip-compressed pax, written straight into out.
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    // The write callback appends each block to out and reports it as fully written; no open or
    // close callback is needed.
    archive_write_open(a, &out, nullptr,
                       [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
                           static_cast<QByteArray*>(data)->append(static_cast<const char*>(buffer), qsizetype(length));
                           return la_ssize_t(length);
                       },
                       nullptr);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.constData());
        // Every entry, whatever its type, gets mode 0755.
        archive_entry_set_perm(entry, 0755);
        if (e.dir) {
            archive_entry_set_filetype(entry, AE_IFDIR);
        } else if (e.hardlink) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.link.constData());
        } else if (!e.link.isNull()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.link.constData());
        } else if (e.type) {
            archive_entry_set_filetype(entry, e.type);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            // Only regular files carry a size, and the content written after the header must match
            // it.
            archive_entry_set_size(entry, e.content.size());
        }
        archive_write_header(a, entry);
        // Data is written only for non-empty content; no non-regular entry in these tables has
        // any.
        if (!e.content.isEmpty()) archive_write_data(a, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the last blocks and the gzip trailer into out before it is returned.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace

class TestUpdateVerify : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void versionOrder_data();
    void versionOrder();
    void versionRejects_data();
    void versionRejects();

    void manifest_data();
    void manifest();

    void signature_data();
    void signature();
    void signatureFormsOfKeyAndSignature();
    void keyIdCheckedBeforeContent();

    void trustedComment_data();
    void trustedComment();
    void updateUrl_data();
    void updateUrl();

    void installLocation_data();
    void installLocation();
    void writableBundleLeavesNoProbe();
    void installationKinds();
    void readOnlyMapping_data();
    void readOnlyMapping();

    void unpackRefuses_data();
    void unpackRefuses();
    void installSwapsAndKeepsOldOnFailure();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool minisign(const QStringList& args);

    QTemporaryDir m_dir;
    bool m_haveMinisign = false;
};

bool TestUpdateVerify::minisign(const QStringList& args) {
    QProcess p;
    // Relative key, file and signature names in args resolve inside m_dir.
    p.setWorkingDirectory(m_dir.path());
    p.start(QStringLiteral("minisign"), args);
    // Not finishing within 30 s, a crash and a non-zero exit all count as failure, logged with the
    // tool's error output.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "minisign" << args << p.readAllStandardError();
        return false;
    }
    return true;
}

void TestUpdateVerify::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_haveMinisign = !QStandardPaths::findExecutable(QStringLiteral("minisign")).isEmpty();
    if (!m_haveMinisign) return;  // the signature rows skip; scripts/install-deps.sh installs it
    // -G makes a key pair, and -W makes it without a password, so the later -S calls need no
    // input.
    QVERIFY(minisign({"-G", "-W", "-p", "trusted.pub", "-s", "trusted.key"}));
    QVERIFY(minisign({"-G", "-W", "-p", "other.pub", "-s", "other.key"}));
    QByteArray content;
    // 20 000 numbered lines, about half a megabyte of text.
    for (int i = 0; i < 20000; ++i) content += "line " + QByteArray::number(i) + " of the release\n";
    writeFile(path("release.tar.gz"), content);
    // The same content plus one byte, so that a valid signature exists for a different file.
    writeFile(path("another.tar.gz"), content + "x");
    // Current minisign signs the BLAKE2b hash ("ED"); -l writes the legacy form ("Ed").
    QVERIFY(minisign({"-S", "-s", "trusted.key", "-m", "release.tar.gz", "-x", "ed.sig", "-t",
                      "file:lumova-1.2.0-linux-x86_64.tar.gz"}));
    // -l makes a legacy signature of the same file without -t, so its trusted comment is
    // minisign's own.
    QVERIFY(minisign({"-S", "-l", "-s", "trusted.key", "-m", "release.tar.gz", "-x", "legacy.sig"}));
    QVERIFY(minisign({"-S", "-s", "trusted.key", "-m", "another.tar.gz", "-x", "another.sig"}));
    // Made with the other key, so its key id is not the trusted one.
    QVERIFY(minisign({"-S", "-s", "other.key", "-m", "release.tar.gz", "-x", "other.sig"}));
    // The second line of a signature file is Base64, and its first two decoded bytes name the
    // algorithm.
    auto algorithm = [this](const QString& sig) { return QByteArray::fromBase64(readAll(path(sig)).split('\n').value(1)).left(2); };
    QCOMPARE(algorithm("ed.sig"), QByteArray("ED"));
    QCOMPARE(algorithm("legacy.sig"), QByteArray("Ed"));
    // The same signature with its trusted comment or global signature changed.
    QList<QByteArray> lines = readAll(path("ed.sig")).split('\n');
    QList<QByteArray> comment = lines;
    // The trusted comment sits at index 2 of the split lines. Changing it must break the global
    // signature, which covers the signature together with the comment.
    comment[2] = "trusted comment: file:lumova-9.9.9-linux-x86_64.tar.gz";
    writeFile(path("comment.sig"), comment.join('\n'));
    QList<QByteArray> global = lines;
    // Swaps one Base64 character of the global signature line between 'A' and 'B', so the line
    // always changes.
    global[3][5] = global[3][5] == 'A' ? 'B' : 'A';
    writeFile(path("global.sig"), global.join('\n'));
    QList<QByteArray> legacyComment = readAll(path("legacy.sig")).split('\n');
    // Appends a token to the legacy signature's trusted comment, which must also be caught.
    legacyComment[2] += " version:9.9.9";
    writeFile(path("legacy-comment.sig"), legacyComment.join('\n'));
    QByteArray tampered = content;
    // The content holds no '#', so this one-byte change always differs from the signed file.
    tampered[1000] = '#';
    writeFile(path("tampered.tar.gz"), tampered);
}

void TestUpdateVerify::versionOrder_data() {
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");
    QTest::newRow("patch") << "1.0.0" << "1.0.1";
    QTest::newRow("minor beats patch") << "1.0.9" << "1.1.0";
    QTest::newRow("numeric, not text") << "1.9.0" << "1.10.0";
    QTest::newRow("major") << "0.99.99" << "1.0.0";
    // The pre-release rows follow semantic-versioning precedence: a pre-release sorts below its
    // release, identifiers compare field by field, and numbers sort below words.
    QTest::newRow("pre-release below release") << "1.0.0-rc.1" << "1.0.0";
    QTest::newRow("alpha below beta") << "1.0.0-alpha" << "1.0.0-beta";
    QTest::newRow("fewer fields below more") << "1.0.0-alpha" << "1.0.0-alpha.1";
    QTest::newRow("numbers below words") << "1.0.0-alpha.1" << "1.0.0-alpha.beta";
    QTest::newRow("numeric identifiers") << "1.0.0-rc.2" << "1.0.0-rc.11";
    // A pre-release of a higher patch still sorts above the lower release.
    QTest::newRow("release of older beats nothing") << "1.0.0" << "1.0.1-alpha";
    // A leading v is accepted when parsing.
    QTest::newRow("leading v") << "v1.2.3" << "1.2.4";
    // The last field is one below, then equal to, the largest unsigned 64-bit value;
    // versionRejects refuses the value one above it.
    QTest::newRow("large numbers") << "1.0.18446744073709551614" << "1.0.18446744073709551615";
}

void TestUpdateVerify::versionOrder() {
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    const auto a = SemVer::parse(lower), b = SemVer::parse(higher);
    QVERIFY(a && b);
    // Checked in both directions and for equality, so the order is strict; compare() gives 0 for
    // equal versions.
    QVERIFY(*a < *b);
    QVERIFY(!(*b < *a));
    QVERIFY(!(*a == *b));
    QCOMPARE(SemVer::compare(*a, *a), 0);
}

void TestUpdateVerify::versionRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("latest") << "latest";
    QTest::newRow("two parts") << "1.2";
    QTest::newRow("four parts") << "1.2.3.4";
    // Leading zeros are refused both in numeric fields and in numeric pre-release identifiers.
    QTest::newRow("leading zero") << "01.2.3";
    QTest::newRow("pre-release leading zero") << "1.2.3-01";
    QTest::newRow("empty pre-release") << "1.2.3-";
    QTest::newRow("empty identifier") << "1.2.3-a..b";
    QTest::newRow("negative") << "-1.2.3";
    QTest::newRow("overflow") << "1.2.18446744073709551616";
    QTest::newRow("spaces inside") << "1. 2.3";
    QTest::newRow("empty") << "";
}

void TestUpdateVerify::versionRejects() {
    QFETCH(QString, text);
    QVERIFY(!SemVer::parse(text));
}

void TestUpdateVerify::manifest_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");  // empty: parses
    // A valid platform entry, reused by rows that break some other part.
    const QByteArray entry = R"("linux-x86_64": {"url": "https://dl.example/l.tar.gz", "signature": "c2ln", "size": 10})";
    QTest::newRow("full") << QByteArray(R"({"version": "1.2.0", "notes": "n", "pub_date": "2026-01-01T00:00:00Z", "platforms": {)" + entry + "}}") << "";
    QTest::newRow("nulls and absent size")
        << QByteArray(R"({"version": "v1.2.0", "notes": null, "platforms": {"linux-x86_64": {"url": "https://a/b", "signature": "s"}}})") << "";
    QTest::newRow("html") << QByteArray("<!doctype html><html><body>502 Bad Gateway</body></html>") << "无法解析";
    QTest::newRow("array") << QByteArray("[]") << "无法解析";
    // Each failing row expects the offending field's name, or a fragment of the message, in the
    // error text.
    QTest::newRow("version number") << QByteArray(R"({"version": 120, "platforms": {)" + entry + "}}") << "version 类型";
    QTest::newRow("version latest") << QByteArray(R"({"version": "latest", "platforms": {)" + entry + "}}") << "版本号无效";
    QTest::newRow("notes object") << QByteArray(R"({"version": "1.2.0", "notes": {}, "platforms": {)" + entry + "}}") << "notes";
    QTest::newRow("pub_date number") << QByteArray(R"({"version": "1.2.0", "pub_date": 5, "platforms": {)" + entry + "}}") << "pub_date";
    QTest::newRow("platforms list") << QByteArray(R"({"version": "1.2.0", "platforms": []})") << "platforms";
    QTest::newRow("target missing")
        << QByteArray(R"({"version": "1.2.0", "platforms": {"darwin-aarch64": {"url": "https://a/b", "signature": "s"}}})") << "没有 linux-x86_64";
    QTest::newRow("entry a string") << QByteArray(R"({"version": "1.2.0", "platforms": {"linux-x86_64": "https://a"}})") << "条目类型";
    QTest::newRow("url number")
        << QByteArray(R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": 1, "signature": "s"}}})") << "url 或 signature";
    QTest::newRow("url relative")
        << QByteArray(R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": "/x.tar.gz", "signature": "s"}}})") << "下载地址无效";
    QTest::newRow("empty signature")
        << QByteArray(R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": "https://a/b", "signature": ""}}})") << "缺少签名";
    QTest::newRow("negative size")
        << QByteArray(R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": "https://a/b", "signature": "s", "size": -1}}})") << "size";
    QTest::newRow("size text")
        << QByteArray(R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": "https://a/b", "signature": "s", "size": "10"}}})") << "size";
    // notes alone is kMaxBytes long, so the whole body exceeds the cap by the rest of its JSON.
    QByteArray huge = R"({"version": "1.2.0", "notes": ")" + QByteArray(ReleaseManifest::kMaxBytes, 'a') + R"(", "platforms": {)" + entry + "}}";
    QTest::newRow("over the size cap") << huge << "过大";
}

void TestUpdateVerify::manifest() {
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QString why;
    // The target selects the platforms entry, and why is filled on failure.
    const auto m = ReleaseManifest::parse(body, QStringLiteral("linux-x86_64"), &why);
    if (error.isEmpty()) {
        QVERIFY2(m, qPrintable(why));
        // Both parsing rows must give 1.2.0, the second after dropping its v, and an https url.
        QCOMPARE(m->versionText, QStringLiteral("1.2.0"));
        QCOMPARE(m->url.scheme(), QStringLiteral("https"));
        QVERIFY(!m->signature.isEmpty());
    } else {
        QVERIFY(!m);
        QVERIFY2(why.contains(error), qPrintable(why));
    }
}

void TestUpdateVerify::signature_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sig");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("error");  // empty: valid
    // Apart from the two valid rows, each row must fail with the given fragment.
    QTest::newRow("ED valid") << "release.tar.gz" << "ed.sig" << "trusted.pub" << "";
    QTest::newRow("Ed legacy valid") << "release.tar.gz" << "legacy.sig" << "trusted.pub" << "";
    QTest::newRow("ED tampered file") << "tampered.tar.gz" << "ed.sig" << "trusted.pub" << "文件与签名不符";
    QTest::newRow("Ed tampered file") << "tampered.tar.gz" << "legacy.sig" << "trusted.pub" << "文件与签名不符";
    QTest::newRow("signature of another file") << "release.tar.gz" << "another.sig" << "trusted.pub" << "文件与签名不符";
    QTest::newRow("untrusted key id") << "release.tar.gz" << "other.sig" << "trusted.pub" << "不是受信任的密钥";
    QTest::newRow("verified with another key") << "release.tar.gz" << "ed.sig" << "other.pub" << "不是受信任的密钥";
    QTest::newRow("ED altered trusted comment") << "release.tar.gz" << "comment.sig" << "trusted.pub" << "可信注释";
    QTest::newRow("Ed altered trusted comment") << "release.tar.gz" << "legacy-comment.sig" << "trusted.pub" << "可信注释";
    // A changed global signature is reported under the same trusted-comment message as a changed
    // comment.
    QTest::newRow("ED altered global signature") << "release.tar.gz" << "global.sig" << "trusted.pub" << "可信注释";
}

void TestUpdateVerify::signature() {
    if (!m_haveMinisign) QSKIP("minisign is not installed");
    QFETCH(QString, file);
    QFETCH(QString, sig);
    QFETCH(QString, key);
    QFETCH(QString, error);
    QByteArray comment;
    // comment receives the trusted comment; the valid rows carry "file:", one from -t and one from
    // minisign's own comment.
    const QString why = verifyMinisignFile(path(file), readAll(path(sig)), readAll(path(key)), &comment);
    if (error.isEmpty()) {
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(comment.contains("file:"));
    } else {
        QVERIFY2(why.contains(error), qPrintable(why));
    }
    // The tool agrees on every row.
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    // -V verifies and -q keeps the tool quiet; its exit code must match the verifier's verdict on
    // every row.
    p.start(QStringLiteral("minisign"), {"-V", "-q", "-p", key, "-x", sig, "-m", file});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode() == 0, error.isEmpty());
}

void TestUpdateVerify::signatureFormsOfKeyAndSignature() {
    if (!m_haveMinisign) QSKIP("minisign is not installed");
    const QByteArray keyFile = readAll(path("trusted.pub"));
    const QByteArray sigFile = readAll(path("ed.sig"));
    // The built-in form: the key file Base64 encoded (152 characters); the manifest's form of
    // the signature; and the bare key line.
    QCOMPARE(keyFile.toBase64().size(), 152);
    // The signature and the key may each be given Base64-encoded as a whole file.
    QCOMPARE(verifyMinisignFile(path("release.tar.gz"), sigFile.toBase64(), keyFile.toBase64()), QString());
    // The key file's second line alone, without its comment line, is also accepted.
    QCOMPARE(verifyMinisignFile(path("release.tar.gz"), sigFile, keyFile.split('\n').value(1)), QString());
    const auto key = MinisignPublicKey::parse(keyFile);
    QVERIFY(key);
    // keyIdText() must match the key id at the end of the key file's comment line.
    QVERIFY(keyFile.split('\n').value(0).endsWith(" " + key->keyIdText().toLatin1()));  // printed as minisign prints it
    QString error;
    QVERIFY(!MinisignPublicKey::parse("not a key", &error));
    // Half a signature file and a text one byte over kMaxTextBytes are both refused when parsing.
    QVERIFY(!MinisignSignature::parse(sigFile.left(sigFile.size() / 2), &error));
    QVERIFY(!MinisignSignature::parse(QByteArray(MinisignSignature::kMaxTextBytes + 1, 'A'), &error));
}

void TestUpdateVerify::keyIdCheckedBeforeContent() {
    if (!m_haveMinisign) QSKIP("minisign is not installed");
    // An untrusted key id fails even with no data fed: nothing needs downloading to know it.
    const auto key = MinisignPublicKey::parse(readAll(path("trusted.pub")));
    const auto sig = MinisignSignature::parse(readAll(path("other.sig")));
    QVERIFY(key && sig);
    // finish() is called with no content fed at all, so the key-id mismatch alone decides the
    // result.
    MinisignVerifier verifier(*key, *sig);
    QVERIFY(verifier.finish().contains(QStringLiteral("不是受信任的密钥")));
}

void TestUpdateVerify::trustedComment_data() {
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<bool>("names");
    // A comment names the release only when it carries both the version and the target, either in
    // the file:<name> form or as version: and target: tokens.
    QTest::newRow("minisign's file name") << QByteArray("timestamp:1\tfile:lumova-1.2.0-linux-x86_64.tar.gz\thashed") << true;
    QTest::newRow("version and target tokens") << QByteArray("version:1.2.0 target:linux-x86_64") << true;
    QTest::newRow("older release") << QByteArray("timestamp:1\tfile:lumova-1.1.0-linux-x86_64.tar.gz") << false;
    QTest::newRow("other target") << QByteArray("file:lumova-1.2.0-darwin-aarch64.tar.gz") << false;
    QTest::newRow("version only") << QByteArray("version:1.2.0") << false;
    // Tokens must match whole: 1.2.0-rc.1 does not name 1.2.0, and a name buried inside a longer
    // token does not count.
    QTest::newRow("prefix of a longer version") << QByteArray("version:1.2.0-rc.1 target:linux-x86_64") << false;
    QTest::newRow("inside another token") << QByteArray("file:xlumova-1.2.0-linux-x86_64.tar.gz") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestUpdateVerify::trustedComment() {
    QFETCH(QByteArray, comment);
    QFETCH(bool, names);
    QCOMPARE(trustedCommentNames(comment, QStringLiteral("1.2.0"), QStringLiteral("linux-x86_64")), names);
}

void TestUpdateVerify::updateUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    // https is allowed for any host, plain http only for loopback names and addresses.
    QTest::newRow("https") << "https://dl.lumova.app/x.tar.gz" << true;
    QTest::newRow("http remote") << "http://dl.lumova.app/x.tar.gz" << false;
    QTest::newRow("http loopback") << "http://127.0.0.1:8787/x" << true;
    QTest::newRow("http localhost") << "http://localhost:8787/x" << true;
    QTest::newRow("http ipv6 loopback") << "http://[::1]:8787/x" << true;
    // The host must itself be loopback; merely beginning with a loopback address is not enough.
    QTest::newRow("loopback-looking host") << "http://127.0.0.1.evil.example/x" << false;
    QTest::newRow("file") << "file:///tmp/x.tar.gz" << false;
    QTest::newRow("ftp") << "ftp://dl.lumova.app/x" << false;
}

void TestUpdateVerify::updateUrl() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(isAllowedUpdateUrl(QUrl(url)), allowed);
}

void TestUpdateVerify::installLocation_data() {
    QTest::addColumn<QString>("exe");
    QTest::addColumn<int>("probeError");   // what the write of the probe answers
    QTest::addColumn<QString>("probed");   // the folder probed, empty: none
    QTest::addColumn<QString>("message");  // empty: may update
    const QString translocated = QStringLiteral("应用正以「临时转存」方式运行（App Translocation），无法自动更新Lumova");
    const QString dmg = QStringLiteral("应用正从安装镜像（DMG）里运行，无法自动更新");
    // The probed folder is the .app, three levels above the executable. A probe answer of 0 means
    // the write succeeded.
    QTest::newRow("applications, writable") << "/Applications/Lumova.app/Contents/MacOS/Lumova" << 0
                                            << "/Applications/Lumova.app" << "";
    QTest::newRow("translocated, writable disk")
        << "/private/var/folders/x/T/AppTranslocation/AB12/d/Lumova.app/Contents/MacOS/Lumova" << 0 << "" << translocated;
    QTest::newRow("disk image") << "/Volumes/Lumova/Lumova.app/Contents/MacOS/Lumova" << 0 << "" << dmg;
    // Translocation is tested before /Volumes/, so this path gets the translocation message.
    QTest::newRow("translocation wins over /Volumes/") << "/Volumes/AppTranslocation/Lumova.app/Contents/MacOS/Lumova" << 0 << "" << translocated;
    QTest::newRow("read-only file system") << "/Applications/Lumova.app/Contents/MacOS/Lumova" << EROFS
                                           << "/Applications/Lumova.app" << "应用所在目录不可写入（/Applications/Lumova.app）";
    QTest::newRow("permission denied") << "/Applications/Lumova.app/Contents/MacOS/Lumova" << EACCES
                                       << "/Applications/Lumova.app" << "应用所在目录不可写入（/Applications/Lumova.app）";
    // Only EROFS and EACCES refuse; any other errno lets the update go ahead.
    QTest::newRow("other write error counts as success") << "/Applications/Lumova.app/Contents/MacOS/Lumova" << ENOSPC
                                                         << "/Applications/Lumova.app" << "";
    // With fewer than three levels above the executable, nothing is probed and nothing refused.
    QTest::newRow("too few levels") << "/MacOS/Lumova" << EROFS << "" << "";
    // Three levels above /Contents/MacOS/Lumova is the root itself, so "/" is probed.
    QTest::newRow("bundle at the root") << "/Contents/MacOS/Lumova" << 0 << "/" << "";
}

void TestUpdateVerify::installLocation() {
    QFETCH(QString, exe);
    QFETCH(int, probeError);
    QFETCH(QString, probed);
    QFETCH(QString, message);
    QStringList probes;
    // The injected probe records each file it is asked to write and answers with the row's errno.
    const auto result = checkMacInstallLocation(exe, [&](const QString& file) {
        probes << file;
        return probeError;
    });
    QCOMPARE(result.value_or(QString()), message);
    // Either exactly one probe, of .lmv-update-probe inside the probed folder, or none.
    QCOMPARE(probes, probed.isEmpty() ? QStringList() : QStringList{QDir(probed).filePath(".lmv-update-probe")});
}

void TestUpdateVerify::writableBundleLeavesNoProbe() {
    QTemporaryDir dir;
    const QString exe = dir.filePath("Lumova.app/Contents/MacOS/Lumova");
    QVERIFY(QDir().mkpath(QFileInfo(exe).path()));
    // With no probe function the real file system is written; a writable folder gives no message.
    QVERIFY(!checkMacInstallLocation(exe));
    QVERIFY(QFileInfo::exists(dir.filePath("Lumova.app")));
    QVERIFY(!QFileInfo::exists(dir.filePath("Lumova.app/.lmv-update-probe")));
    // A probe file already there (left by a crash) is cleared, not kept.
    writeFile(dir.filePath("Lumova.app/.lmv-update-probe"), "stale");
    QVERIFY(!checkMacInstallLocation(exe));
    QVERIFY(!QFileInfo::exists(dir.filePath("Lumova.app/.lmv-update-probe")));
    // A folder that does not exist is "another error": no refusal.
    QVERIFY(!checkWritableFolder(dir.filePath("missing")));
}

void TestUpdateVerify::installationKinds() {
    QTemporaryDir dir;
    // A bundle: bin/<exe> beside lumova-bundle.json, relaunched through its launcher.
    QVERIFY(QDir().mkpath(dir.filePath("lib/lumova/bin")));
    writeFile(dir.filePath("lib/lumova/lumova-bundle.json"), "{}");
    writeFile(dir.filePath("lib/lumova/lumova"), "#!/bin/sh\n");
    QFile(dir.filePath("lib/lumova/lumova")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The second argument is the folder searched for dpkg's file lists. It does not exist yet, so
    // only the bundle rules apply.
    Installation bundle = detectInstallation(dir.filePath("lib/lumova/bin/lumova"), dir.filePath("dpkg"));
    // bundleDir is two levels above the executable, beside lumova-bundle.json. bundleCheck is the
    // executable's path relative to it, and relaunch is the executable launcher beside it.
    QCOMPARE(bundle.bundleDir, dir.filePath("lib/lumova"));
    QCOMPARE(bundle.bundleCheck, QStringLiteral("bin/lumova"));
    QCOMPARE(bundle.relaunch, dir.filePath("lib/lumova/lumova"));
    QVERIFY(bundle.packageManager.isEmpty());
    // A build tree (no bundle description): nothing to replace.
    QVERIFY(QDir().mkpath(dir.filePath("build/bin")));
    // A bin folder with no lumova-bundle.json above it gives neither a bundle nor a package
    // manager.
    const Installation tree = detectInstallation(dir.filePath("build/bin/lumova"), dir.filePath("dpkg"));
    QVERIFY(tree.bundleDir.isEmpty() && tree.packageManager.isEmpty());
    // A packaged install: dpkg lists the executable.
    QVERIFY(QDir().mkpath(dir.filePath("dpkg")));
    // The package's file list, one installed path per line.
    writeFile(dir.filePath("dpkg/lumova.list"), "/.\n/usr\n/usr/bin\n/usr/bin/lumova\n");
    QVERIFY(!detectInstallation("/usr/bin/lumova", dir.filePath("dpkg")).packageManager.isEmpty());
    // Matches are whole lines: a path missing from the list, or one that only begins with a listed
    // path, is not managed.
    QVERIFY(detectInstallation("/usr/local/bin/lumova", dir.filePath("dpkg")).packageManager.isEmpty());
    QVERIFY(detectInstallation("/usr/bin/lumova-other", dir.filePath("dpkg")).packageManager.isEmpty());
}

void TestUpdateVerify::readOnlyMapping_data() {
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("mapped");
    QTest::newRow("os error 30") << "failed to rename: (os error 30)" << true;
    QTest::newRow("Read-only in any case") << "Read-Only file system" << true;
    QTest::newRow("other") << "签名校验失败：文件与签名不符" << false;
    QTest::newRow("os error 300 is not 30") << "(os error 300)" << true;  // the rule is a substring test
}

void TestUpdateVerify::readOnlyMapping() {
    QFETCH(QString, error);
    QFETCH(bool, mapped);
    // An error that names a read-only file system becomes one set E_READONLY_INSTALL message; any
    // other error comes back unchanged.
    const QString out = mapReadOnlyInstallError(error);
    QCOMPARE(out == QStringLiteral("E_READONLY_INSTALL:应用所在目录不可写入（Read-only file system）"), mapped);
    if (!mapped) QCOMPARE(out, error);
}

void TestUpdateVerify::unpackRefuses_data() {
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("error");  // empty: unpacks
    // The required executable, reused by rows that add one bad entry after it.
    const Entry bin{"lumova/bin/lumova", "#!/bin/sh\n"};
    // Brace lists follow Entry's member order; here that is a path, empty content, no link and dir
    // set.
    QTest::newRow("plain bundle") << QList<Entry>{{"lumova", {}, {}, true}, bin} << "";
    QTest::newRow("link inside") << QList<Entry>{bin, {"lumova/run", {}, "bin/lumova"}} << "";
    // From out this path resolves to dir/evil, which is checked after unpacking.
    QTest::newRow("dot-dot") << QList<Entry>{bin, {"lumova/../../evil", "x"}} << "不安全的路径";
    QTest::newRow("leading dot-dot") << QList<Entry>{{"../evil", "x"}} << "不安全的路径";
    QTest::newRow("absolute") << QList<Entry>{{"/tmp/lumova-evil", "x"}} << "不安全的路径";
    // A symbolic link is refused when its target is absolute or climbs above the bundle root.
    QTest::newRow("link to absolute") << QList<Entry>{bin, {"lumova/etc", {}, "/etc"}} << "指向包外";
    QTest::newRow("link climbing out") << QList<Entry>{bin, {"lumova/up", {}, "../../.."}} << "指向包外";
    // With the flags false then true this entry is a hard link, refused whatever its target.
    QTest::newRow("hard link") << QList<Entry>{bin, {"lumova/hard", {}, "/etc/passwd", false, true}} << "硬链接";
    // d points at its own folder, so d/x is written through a link, which is refused even though
    // it stays inside.
    QTest::newRow("file written through a link") << QList<Entry>{bin, {"lumova/d", {}, "."}, {"lumova/d/x", "x"}} << "经过链接";
    // A link created under a path that passes through another link is refused the same way.
    QTest::newRow("link in a linked folder climbing out")
        << QList<Entry>{bin, {"lumova/l1", {}, "."}, {"lumova/l1/l2", {}, "x"}} << "经过链接";
    // The FIFO row checks that a file type other than file, folder or link is refused.
    QTest::newRow("fifo") << QList<Entry>{bin, {"lumova/pipe", {}, {}, false, false, AE_IFIFO}} << "特殊文件";
    // An archive without entries is refused.
    QTest::newRow("empty") << QList<Entry>{} << "空的";
}

void TestUpdateVerify::unpackRefuses() {
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, error);
    QTemporaryDir dir;
    writeFile(dir.filePath("p.tar.gz"), tarGz(entries));
    // The target folder has to exist before unpack is called.
    QVERIFY(QDir().mkpath(dir.filePath("out")));
    const QString why = BundleInstaller::unpack(dir.filePath("p.tar.gz"), dir.filePath("out"));
    if (error.isEmpty()) {
        // The accepted rows must produce the executable inside out.
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(QFileInfo(dir.filePath("out/lumova/bin/lumova")).isFile());
    } else {
        QVERIFY2(why.contains(error), qPrintable(why));
    }
    // Nothing ever lands outside the target folder.
    QVERIFY(!QFileInfo::exists(dir.filePath("evil")));
    // The absolute row's target, checked at its real place.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/lumova-evil")));
}

void TestUpdateVerify::installSwapsAndKeepsOldOnFailure() {
    QTemporaryDir dir;
    const QString bundle = dir.filePath("lumova");
    QVERIFY(QDir().mkpath(bundle + "/bin"));
    writeFile(bundle + "/bin/lumova", "old");
    writeFile(bundle + "/keep-me", "old file");
    // The second value is the file that a new bundle must contain to be accepted.
    BundleInstaller installer{bundle, QStringLiteral("bin/lumova")};

    // Not a bundle (the required file is missing): refused, the old one intact.
    writeFile(dir.filePath("bad.tar.gz"), tarGz({{"lumova/readme", "x"}}));
    // The refusal names the missing required file.
    QVERIFY(installer.install(dir.filePath("bad.tar.gz")).contains("bin/lumova"));
    // An unsafe entry after good ones: refused before anything is swapped.
    writeFile(dir.filePath("evil.tar.gz"), tarGz({{"lumova/bin/lumova", "new"}, {"lumova/../x", "x"}}));
    // The good entry comes first, so the refusal must happen before any part of the archive
    // reaches the bundle.
    QVERIFY(!installer.install(dir.filePath("evil.tar.gz")).isEmpty());
    QCOMPARE(readAll(bundle + "/bin/lumova"), QByteArray("old"));
    QVERIFY(QFileInfo::exists(bundle + "/keep-me"));

    writeFile(dir.filePath("good.tar.gz"), tarGz({{"lumova/bin/lumova", "new"}, {"lumova/lumova-bundle.json", "{}"}}));
    // An empty string means success.
    QCOMPARE(installer.install(dir.filePath("good.tar.gz")), QString());
    QCOMPARE(readAll(bundle + "/bin/lumova"), QByteArray("new"));
    QVERIFY(!QFileInfo::exists(bundle + "/keep-me"));  // replaced whole, not merged
    // No staging folder or parked old bundle stays beside it.
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The list is sorted by name; only the three archives and the bundle remain.
    QCOMPARE(left, (QStringList{"bad.tar.gz", "evil.tar.gz", "good.tar.gz", "lumova"}));
}

QTEST_GUILESS_MAIN(TestUpdateVerify)
#include "tst_updateverify.moc"
