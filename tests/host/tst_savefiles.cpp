// Saving delivered files and sharing them: free names, target folders, hostile names, the save-as
// extension rule, streamed writes, the share strategies and limits, and downloads for sharing.
#include "FakeClock.h"
#include "core/ServiceEndpoints.h"
#include "core/Toasts.h"
#include "host/files/BlobWriter.h"
#include "host/files/Dialogs.h"
#include "host/files/FileFetcher.h"
#include "host/files/SaveLocation.h"
#include "host/files/SaveService.h"
#include "host/files/ShareService.h"
#include "host/files/StandardFolders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace lumova;
using lumova::test::FakeClock;

namespace {

// One MiB. The tests scale it to land on either side of the service's size rules, for example 10
// MiB shared as content versus 60 MiB staged to a path.
constexpr qint64 kMiB = 1024 * 1024;

// Standard-folder lookup backed by a map. A folder missing from paths yields an empty QString,
// which is how tests make Downloads unknown.
class FakeFolders final : public IStandardFolders {
public:
    QString location(StandardFolder folder) const override { return paths.value(folder); }
    QMap<StandardFolder, QString> paths;
};

// Answers each dialog with the next prepared path ("" = cancelled).
class FakeDialogs final : public IDialogs {
public:
    // Records the suggested path and answers before returning, so the save continues
    // synchronously. The answers queue is shared with pickFolder and consumed front first.
    void saveFile(const QString& defaultPath, PathCallback done) override {
        lastDefaultPath = defaultPath;
        done(answers.isEmpty() ? QString() : answers.takeFirst());
    }
    // Draws from the same answers queue as saveFile; once the queue is empty, every dialog reads
    // as cancelled.
    void pickFolder(const QString& title, const QString& startFolder, PathCallback done) override {
        lastTitle = title;
        lastStart = startFolder;
        done(answers.isEmpty() ? QString() : answers.takeFirst());
    }
    QStringList answers;
    QString lastDefaultPath, lastTitle, lastStart;
};

// An empty answer means the sheet accepted; a string is passed back as the error. Every request is
// appended even when it is refused, so tests can count attempts, such as the file-then-link retry.
class FakeShare final : public IShare {
public:
    bool canShare() const override { return supported; }
    void share(const ShareRequest& request, Done done) override {
        requests.append(request);
        done(answer);
    }
    bool supported = true;
    std::optional<QString> answer;
    QList<ShareRequest> requests;
};

// A device that hands out `good` bytes and then fails.
class FailingDevice final : public QIODevice {
public:
    // Opens itself read-only so it can be handed straight to a writer as the source device.
    explicit FailingDevice(qint64 good) : m_left(good) { open(QIODevice::ReadOnly); }

protected:
    // Fills with 'x' until the budget is spent, then sets an error string and returns -1, so the
    // writer sees a read failure mid-stream. With good = 3 MiB, the first read after 3 MiB fails.
    qint64 readData(char* data, qint64 max) override {
        if (m_left <= 0) {
            setErrorString(QStringLiteral("disk gone"));
            return -1;
        }
        const qint64 n = qMin(max, m_left);
        memset(data, 'x', size_t(n));
        m_left -= n;
        return n;
    }
    // Writes are refused; the device is only read from.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_left;
};

// Uses a fixed seed so the filled words repeat from run to run. fillRange fills size / 4 whole
// 32-bit words.
QByteArray randomBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Returns a marker instead of empty bytes for an absent file, so comparing against expected
// content fails visibly.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// On open failure, QVERIFY2 leaves this helper and marks the test failed, but the calling test
// function keeps running.
void touch(const QString& path, const QByteArray& content = "old") {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

// Serves canned answers on loopback and records the requests' heads.
class TinyHttpServer : public QObject {
public:
    // Listens on a loopback port chosen by the system, which url() reads back. Each socket's bytes
    // accumulate in m_buffers until the head is complete. The head is then recorded and answered
    // from responses by request path, or with an empty 404, and the connection is closed.
    TinyHttpServer() {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_buffers[socket] += socket->readAll();
                    const QByteArray& head = m_buffers[socket];
                    // A head can arrive over several readyRead signals; until the blank line that
                    // ends it has been seen, nothing is answered.
                    if (!head.contains("\r\n\r\n")) return;
                    heads.append(head);
                    // For "GET /ok HTTP/1.1" the second space-separated token is "/ok", the exact
                    // key looked up in responses.
                    const QByteArray path = head.split(' ').value(1);
                    socket->write(responses.value(path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
                    // Closing after the write marks the end of the response, together with the
                    // Connection: close header that ok() sets.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Builds a complete 200 response whose Content-Length is the body size; a body of "body" gives
    // Content-Length: 4.
    static QByteArray ok(const QByteArray& body, const QByteArray& type) {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // Keys are matched exactly against the request-line path, so a query string would have to be
    // part of the key.
    QMap<QByteArray, QByteArray> responses;
    QList<QByteArray> heads;

private:
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace

// One SaveService and one ShareService serve every test. init() resets the fakes between tests,
// and the Toasts model is read to check what the user would be told.
class TestSaveFiles : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    // Parented to the test object. Its fixed time feeds the names that services build from the
    // clock, such as the base-36 prefix of staged share files.
    FakeClock* m_clock = nullptr;
    Toasts* m_toasts = nullptr;
    FakeFolders m_folders;
    FakeDialogs m_dialogs;
    FakeShare m_share;
    // Read through a lambda on each SaveService call, so a test can change or clear the settings
    // folder between calls.
    QString m_saveDir;
    ShareService* m_shareService = nullptr;
    SaveService* m_save = nullptr;
    // What the fake download answers in the link-sharing flow.
    std::optional<FetchResult> m_fetchAnswer;
    // Records what ShareService asked the fake download for, so link-sharing tests can check the
    // derived file name.
    QUrl m_fetchedUrl;
    QString m_fetchedName;

    // Only builds a path below the test's temporary folder; nothing is created.
    QString dir(const QString& name) const { return QDir(m_tmp.path()).filePath(name); }

    // The newest toast is the last row. kind, when given, receives its KindRole such as "success"
    // or "error".
    QString lastToast(QString* kind = nullptr) const {
        const int rows = m_toasts->rowCount();
        if (rows == 0) return {};
        const QModelIndex index = m_toasts->index(rows - 1);
        if (kind) *kind = index.data(Toasts::KindRole).toString();
        return index.data(Toasts::TextRole).toString();
    }

    // Dismisses the first row by its id until none remain. The loop ends only because each dismiss
    // removes its row.
    void clearToasts() {
        while (m_toasts->rowCount() > 0)
            m_toasts->dismiss(m_toasts->index(0).data(Toasts::IdRole).toInt());
    }

    // Runs an asynchronous save and waits for its path ("" = nothing written).
    template <typename Start>
    QString waitForPath(Start start) {
        // The callback may run inside start itself or later from the event loop; qWaitFor spins
        // the loop for up to 20 s. "<timeout>" differs from "" so a hung save is not mistaken for
        // one that wrote nothing.
        bool called = false;
        QString result;
        start([&](const QString& path) {
            called = true;
            result = path;
        });
        if (!QTest::qWaitFor([&] { return called; }, 20000)) return QStringLiteral("<timeout>");
        return result;
    }

    // Returns false on a timeout as well, after a warning, so a missing answer fails the calling
    // check.
    bool shareAndWait(const ShareService::Input& input) {
        bool called = false, shared = false;
        m_shareService->shareToSystem(input, [&](bool ok) {
            called = true;
            shared = ok;
        });
        if (!QTest::qWaitFor([&] { return called; }, 20000)) qWarning("share did not answer");
        return shared;
    }

private slots:
    void initTestCase() {
        // Test mode points QStandardPaths at test locations rather than the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_tmp.isValid());
        // The private temporary folders (share staging) go below this test's own folder.
        QVERIFY(QDir(m_tmp.path()).mkpath(QStringLiteral("tmp")));
        // TMPDIR is set before the services are built; on Unix the system temporary path follows
        // it, which lets shareLargeFileByStagedPath find the staging folder below dir("tmp").
        qputenv("TMPDIR", QFile::encodeName(dir(QStringLiteral("tmp"))));
        for (const char* name : {"home", "Downloads", "Desktop", "Documents", "Pictures", "Videos", "chosen"})
            QVERIFY(QDir(m_tmp.path()).mkpath(QString::fromLatin1(name)));
        m_clock = new FakeClock(1'700'000'000'000, this);
        m_toasts = new Toasts(m_clock, this);
        // Stands in for the real download. Without a prepared answer it fails with status 0; on
        // success it overwrites the name with the requested one, as fetchAsFile does in the last
        // test.
        auto fetch = [this](const QUrl& url, const QString& name, const QString&, QObject*, FileFetcher::Done done) {
            m_fetchedUrl = url;
            m_fetchedName = name;
            FetchResult answer = m_fetchAnswer ? *m_fetchAnswer : FetchResult(ApiError{0, QStringLiteral("下载失败（0）")});
            if (answer.ok()) answer.value().name = name;
            done(answer);
        };
        // Built before SaveService, which takes it as a dependency; m_save->canShare reflects
        // whether this share path can share.
        m_shareService = new ShareService(&m_share, m_toasts, m_clock, fetch, this);
        // Dependencies in order: dialogs, standard folders, the settings-folder getter, toasts,
        // clock and the share service.
        m_save = new SaveService({&m_dialogs, &m_folders, [this] { return m_saveDir; }, m_toasts, m_clock,
                                  m_shareService},
                                 this);
    }

    // Each test starts with all six standard folders present, the settings folder at "chosen", no
    // dialog answers, a supporting and accepting share sheet, a failing download and no toasts.
    // Tests that read rowCount or the last toast rely on that clean start.
    void init() {
        m_folders.paths = {{StandardFolder::Home, dir("home")},       {StandardFolder::Downloads, dir("Downloads")},
                           {StandardFolder::Desktop, dir("Desktop")}, {StandardFolder::Documents, dir("Documents")},
                           {StandardFolder::Pictures, dir("Pictures")}, {StandardFolder::Videos, dir("Videos")}};
        m_saveDir = dir("chosen");
        m_dialogs.answers.clear();
        m_share.supported = true;
        m_share.answer.reset();
        m_share.requests.clear();
        m_fetchAnswer.reset();
        clearToasts();
    }

    // --- names and folders ------------------------------------------------------------------

    void uniqueFileName_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "report.pdf" << "report.pdf";
        // The counter goes before the extension; with report(1).pdf also taken, the next free name
        // is report(2).pdf.
        QTest::newRow("numbered") << QStringList{"report.pdf", "report(1).pdf"} << "report.pdf" << "report(2).pdf";
        // A leading dot belongs to the stem, so the counter is appended at the end instead of
        // being put before ".env".
        QTest::newRow("leading dot is no extension") << QStringList{".env"} << ".env" << ".env(1)";
        QTest::newRow("no extension") << QStringList{"README"} << "README" << "README(1)";
        // Only the last dot splits: a.tar.gz becomes a.tar(1).gz, not a(1).tar.gz.
        QTest::newRow("last dot splits") << QStringList{"a.tar.gz"} << "a.tar.gz" << "a.tar(1).gz";
        // The trailing slash makes the test body create a directory; a directory of that name
        // still takes the name.
        QTest::newRow("folder counts as taken") << QStringList{"data/"} << "data" << "data(1)";
        QStringList all{"x.bin"};
        // Takes x.bin and x(1).bin through x(999).bin, so every numbered name is used and the
        // stamp passed as the third argument is appended after "_".
        for (int n = 1; n <= 999; ++n) all << QStringLiteral("x(%1).bin").arg(n);
        QTest::newRow("all 999 taken") << all << "x.bin" << "x_1700000000000.bin";
    }
    void uniqueFileName() {
        QFETCH(QStringList, present);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        for (const QString& p : present) {
            if (p.endsWith(u'/')) QVERIFY(QDir(folder.path()).mkdir(p.chopped(1)));
            else touch(folder.filePath(p));
        }
        // The third argument is the stamp used only once the numbers run out.
        QCOMPARE(lumova::uniqueFileName(folder.path(), name, 1'700'000'000'000), expected);
    }

    void uniqueFileNameCountsDanglingLinks() {
        QTemporaryDir folder;
        // a.txt is a link whose target does not exist; it still counts as taken, so the result is
        // a(1).txt.
        QVERIFY(QFile::link(folder.filePath("nowhere"), folder.filePath("a.txt")));
        QCOMPARE(lumova::uniqueFileName(folder.path(), "a.txt", 0), QStringLiteral("a(1).txt"));
    }

    void uniqueFileNameStaysWithinTheNameLimit() {
        QTemporaryDir folder;
        // Adding "(1)" would make the name 258 bytes, so the stem is cut to keep the whole name at
        // exactly the byte limit while it still ends in "(1).pdf".
        const QString name = QString(251, u'n') + QStringLiteral(".pdf");  // exactly 255 bytes
        touch(folder.filePath(name));
        const QString next = lumova::uniqueFileName(folder.path(), name, 0);
        QVERIFY(next.endsWith(QStringLiteral("(1).pdf")));
        QCOMPARE(next.toUtf8().size(), kMaxFileNameBytes);
    }

    void normalizeTarget_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        // Values are trimmed and lower-cased; empty or unknown values all become "default", whose
        // label is the default-folder text.
        QTest::newRow("trimmed and lower-cased") << "  Downloads " << "downloads" << "下载";
        QTest::newRow("unknown") << "music" << "default" << "默认目录";
        QTest::newRow("empty") << "" << "default" << "默认目录";
        QTest::newRow("desktop") << "DESKTOP" << "desktop" << "桌面";
        QTest::newRow("documents") << "documents" << "documents" << "文档";
        QTest::newRow("pictures") << "pictures" << "pictures" << "图片";
        QTest::newRow("videos") << "videos" << "videos" << "视频";
    }
    void normalizeTarget() {
        QFETCH(QString, value);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QCOMPARE(lumova::normalizeTarget(value), key);
        QCOMPARE(lumova::targetLabel(key), label);
    }

    void safeFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        // Only the last path component survives, and leading dots are stripped, so ".bashrc"
        // becomes "bashrc".
        QTest::newRow("traversal") << "../../.bashrc" << "bashrc";
        QTest::newRow("absolute") << "/etc/passwd" << "passwd";
        // Backslashes count as separators too, not only forward slashes.
        QTest::newRow("backslashes") << "..\\..\\boot.ini" << "boot.ini";
        // A trailing separator is skipped, so the last non-empty component is used.
        QTest::newRow("trailing separator") << "docs/sub/" << "sub";
        // When stripping leaves nothing, a fixed placeholder name is returned.
        QTest::newRow("dot-dot only") << ".." << "未命名文件";
        QTest::newRow("empty") << "" << "未命名文件";
        QTest::newRow("control characters") << QStringLiteral("a\nb\tc") + QChar(0) + "d.txt" << "abcd.txt";
        QTest::newRow("hidden name shown") << ".env" << "env";
        QTest::newRow("dots only") << "..." << "未命名文件";
        // U+202E is removed, so the name no longer displays differently from its characters.
        QTest::newRow("right-to-left override") << QStringLiteral("report") + QChar(0x202E) + "fdp.exe"
                                                << "reportfdp.exe";
        // Bidi isolates (U+2066, U+2069) and the zero-width space U+200B are removed like the
        // control characters above.
        QTest::newRow("isolates and zero-width") << QChar(0x2066) + QStringLiteral("a") + QChar(0x200B) +
                                                        "b" + QChar(0x2069) + ".txt"
                                                 << "ab.txt";
    }
    void safeFileName() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(lumova::safeFileName(name), expected);
    }

    void safeFileNameShortensKeepingTheExtension() {
        // Each of the 200 characters takes 3 UTF-8 bytes, 605 bytes with ".docx". Trimming keeps
        // the extension and cuts whole characters, so fewer than 3 bytes of the limit can go
        // unused.
        const QString name = QString(200, QChar(0x6587)) + QStringLiteral(".docx");  // 600 bytes of 文
        const QString safe = lumova::safeFileName(name);
        QVERIFY(safe.endsWith(QStringLiteral(".docx")));
        QVERIFY(safe.toUtf8().size() <= kMaxFileNameBytes);
        QVERIFY(safe.toUtf8().size() > kMaxFileNameBytes - 3);
    }

    void resolveSaveDir_data() {
        // "missing" names a folder that is never created, so that row tests a settings folder that
        // does not exist.
        QTest::addColumn<QString>("settingsFolder");  // "chosen", "missing" or ""
        QTest::addColumn<bool>("downloadsKnown");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        // Order shown by the rows: a named target that resolves wins. Otherwise the settings
        // folder is used if it exists, then Downloads, then Home.
        QTest::newRow("settings folder") << "chosen" << true << "" << "chosen";
        QTest::newRow("settings folder missing") << "missing" << true << "" << "Downloads";
        QTest::newRow("no settings folder") << "" << true << "default" << "Downloads";
        QTest::newRow("no Downloads") << "" << false << "" << "home";
        QTest::newRow("named target") << "chosen" << true << "Desktop" << "Desktop";
        // An unknown target normalizes to default and falls to the settings folder.
        QTest::newRow("unknown target") << "chosen" << true << "music" << "chosen";
        // A known target with no location also falls back to the settings folder.
        QTest::newRow("unresolvable target") << "chosen" << false << "downloads" << "chosen";
    }
    void resolveSaveDir() {
        QFETCH(QString, settingsFolder);
        QFETCH(bool, downloadsKnown);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        m_saveDir = settingsFolder.isEmpty() ? QString() : dir(settingsFolder);
        // Removing the entry makes location() return an empty path for Downloads.
        if (!downloadsKnown) m_folders.paths.remove(StandardFolder::Downloads);
        QCOMPARE(m_save->resolveSaveDir(target), dir(expected));
    }

    // --- automatic saves ----------------------------------------------------------------------

    void autoSave_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("label");
        QTest::newRow("desktop") << "desktop" << "Desktop" << "桌面目录";
        // The leading space shows that targets are normalized before use. Empty, default and
        // unknown targets all go to the settings folder.
        QTest::newRow("downloads") << " Downloads" << "Downloads" << "下载目录";
        QTest::newRow("no target") << "" << "chosen" << "默认目录";
        QTest::newRow("default") << "default" << "chosen" << "默认目录";
        QTest::newRow("unknown target") << "music" << "chosen" << "默认目录";
    }
    void autoSave() {
        QFETCH(QString, target);
        QFETCH(QString, folder);
        QFETCH(QString, label);
        // A file already present under the same name forces the numbered name, and its content is
        // checked afterwards to show it was kept.
        const QString existing = QDir(dir(folder)).filePath("brief.txt");
        touch(existing, "keep me");
        const QString path = waitForPath([&](auto done) { m_save->autoSaveBlob("new text", "brief.txt", target, done); });
        QCOMPARE(path, QDir(dir(folder)).filePath("brief(1).txt"));
        QCOMPARE(readAll(path), QByteArray("new text"));
        QCOMPARE(readAll(existing), QByteArray("keep me"));
        QString kind;
        QCOMPARE(lastToast(&kind), QStringLiteral("已保存到%1：brief(1).txt").arg(label));
        QCOMPARE(kind, QStringLiteral("success"));
        // The folders are shared by every row and test, so both files are removed.
        QFile::remove(existing);
        QFile::remove(path);
    }

    void autoSaveKeepsHostileNamesInsideTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("traversal") << "../../.bashrc" << "bashrc";
        QTest::newRow("absolute") << "/etc/passwd" << "passwd";
        QTest::newRow("windows traversal") << "..\\..\\x.txt" << "x.txt";
        QTest::newRow("nothing left") << "../.." << "未命名文件";
    }
    void autoSaveKeepsHostileNamesInsideTheFolder() {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QTemporaryDir folder;
        m_saveDir = folder.path();
        const QString path = waitForPath([&](auto done) {
            // The empty target sends the save to the settings folder, set above to a fresh
            // temporary folder.
            m_save->autoSaveBase64(QString::fromLatin1(QByteArray("payload").toBase64()), name, QString(), done);
        });
        QCOMPARE(path, folder.filePath(written));
        QCOMPARE(readAll(path), QByteArray("payload"));
        // Exactly one entry, hidden ones included, means nothing else, such as a temporary file,
        // was left in the folder.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }

    void autoSaveNeverFollowsAPlantedLink() {
        QTemporaryDir folder;
        m_saveDir = folder.path();
        const QString victim = dir("victim.txt");
        touch(victim, "precious");
        // report.pdf is a link to a file outside the folder. The save treats the link as a taken
        // name and writes report(1).pdf, leaving the link target unchanged.
        QVERIFY(QFile::link(victim, folder.filePath("report.pdf")));
        const QString path = waitForPath([&](auto done) { m_save->autoSaveBlob("agent", "report.pdf", {}, done); });
        QCOMPARE(path, folder.filePath("report(1).pdf"));
        QCOMPARE(readAll(victim), QByteArray("precious"));
    }

    void racingAutoSavesGetDistinctFiles() {
        QTemporaryDir folder;
        m_saveDir = folder.path();
        QStringList paths;
        // All eight saves start before any completes; completions arrive through the event loop
        // and are collected in paths.
        for (int i = 0; i < 8; ++i) {
            m_save->autoSaveBlob(QByteArray::number(i), "same.txt", {}, [&paths](const QString& p) { paths << p; });
        }
        QTRY_COMPARE_WITH_TIMEOUT(paths.size(), 8, 20000);
        // Eight distinct, non-empty paths whose sorted contents are 0 to 7 show that each payload
        // landed in its own file.
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 8);
        QVERIFY(!paths.contains(QString()));
        QByteArrayList contents;
        for (const QString& p : paths) contents << readAll(p);
        std::sort(contents.begin(), contents.end());
        QCOMPARE(contents, (QByteArrayList{"0", "1", "2", "3", "4", "5", "6", "7"}));
    }

    void autoSaveFailures() {
        // Empty content yields "" without a toast.
        QString path = waitForPath([&](auto done) { m_save->autoSaveBase64("", "a.txt", {}, done); });
        QCOMPARE(path, QString());
        QCOMPARE(m_toasts->rowCount(), 0);  // empty content: nothing to say

        // Text that is not Base64 yields "" and an error toast with the save-failure prefix.
        path = waitForPath([&](auto done) { m_save->autoSaveBase64("not base64!", "a.txt", {}, done); });
        QCOMPARE(path, QString());
        QString kind;
        QVERIFY(lastToast(&kind).startsWith(QStringLiteral("保存失败：")));
        QCOMPARE(kind, QStringLiteral("error"));

        // With the settings folder cleared, the save falls back to Downloads, which points at a
        // path that does not exist. The save fails and that folder is not created.
        m_saveDir.clear();
        m_folders.paths[StandardFolder::Downloads] = dir("no/such/folder");
        path = waitForPath([&](auto done) { m_save->autoSaveBlob("x", "a.txt", {}, done); });
        QCOMPARE(path, QString());
        QVERIFY(lastToast().startsWith(QStringLiteral("保存失败：")));
        QVERIFY(!QFileInfo::exists(dir("no/such/folder")));

        // A caller that reports the failure itself (the chat) gets "" and no second toast.
        const int toasts = m_toasts->rowCount();
        // With ByCaller, a failure still answers "" but adds no toast.
        path = waitForPath([&](auto done) {
            m_save->autoSaveBlob("x", "a.txt", {}, done, SaveService::FailureToast::ByCaller);
        });
        QCOMPARE(path, QString());
        QCOMPARE(m_toasts->rowCount(), toasts);
    }

    // --- save-as --------------------------------------------------------------------------------

    void saveAsExtensionRule_data() {
        QTest::addColumn<bool>("base64");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        // Blob saves append the suggested extension when the chosen one differs, so a.txt becomes
        // a.txt.pdf; Base64 saves keep an explicit extension.
        QTest::newRow("blob: other extension") << false << "a.txt" << "a.txt.pdf";
        QTest::newRow("base64: other extension") << true << "a.txt" << "a.txt";
        // Extensions are compared without case, so .PDF already matches .pdf.
        QTest::newRow("blob: same extension, other case") << false << "a.PDF" << "a.PDF";
        QTest::newRow("blob: none") << false << "a" << "a.pdf";
        QTest::newRow("base64: none") << true << "a" << "a.pdf";
        // The dot in the folder name v1.2 is not taken for an extension of the chosen file.
        QTest::newRow("base64: dotted folder") << true << "v1.2/a" << "v1.2/a.pdf";
    }
    void saveAsExtensionRule() {
        QFETCH(bool, base64);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir folder;
        QDir(folder.path()).mkdir("v1.2");
        // The dialog answers with a full path inside the fresh folder; the v1.2 subfolder is
        // created above for the dotted-folder row.
        m_dialogs.answers = {folder.filePath(chosen)};
        const QString path = waitForPath([&](auto done) {
            if (base64) m_save->saveBase64(QString::fromLatin1(QByteArray("%PDF").toBase64()), "a.pdf", "application/pdf", done);
            else m_save->saveBlob("%PDF", "a.pdf", "application/pdf", done);
        });
        QCOMPARE(path, folder.filePath(written));
        QCOMPARE(readAll(path), QByteArray("%PDF"));
        QCOMPARE(lastToast(), QStringLiteral("已保存：%1").arg(QFileInfo(written).fileName()));
        // The dialog starts at the settings folder joined with the suggested name.
        QCOMPARE(m_dialogs.lastDefaultPath, QDir(dir("chosen")).filePath("a.pdf"));
    }

    // The dialog confirmed "报告"; "报告.pdf" already exists and was never shown to the user, so
    // the completed name takes the next free name instead of replacing it.
    void saveAsCompletedNameNeverReplaces() {
        QTemporaryDir folder;
        touch(folder.filePath("报告.pdf"), "earlier report");
        m_dialogs.answers = {folder.filePath("报告")};
        // The name the dialog returned was completed with ".pdf" and the file exists, so the next
        // free name is used. Contrast the next test, where the exact file the dialog returned is
        // replaced.
        const QString path = waitForPath([&](auto done) { m_save->saveBlob("%PDF", "报告.pdf", {}, done); });
        QCOMPARE(path, folder.filePath("报告(1).pdf"));
        QCOMPARE(readAll(path), QByteArray("%PDF"));
        QCOMPARE(readAll(folder.filePath("报告.pdf")), QByteArray("earlier report"));
    }

    void saveAsReplacesTheChosenFileAndStartsWithASafeName() {
        QTemporaryDir folder;
        const QString target = folder.filePath("out.bin");
        touch(target, "old content that is longer");
        m_dialogs.answers = {target};
        const QByteArray big = randomBytes(9 * kMiB);  // above the streaming threshold
        // The suggested name is reduced to out.bin for the dialog default, and the exact path the
        // dialog returned is overwritten with the streamed content.
        QCOMPARE(waitForPath([&](auto done) { m_save->saveBlob(big, "../../out.bin", {}, done); }), target);
        QCOMPARE(m_dialogs.lastDefaultPath, QDir(dir("chosen")).filePath("out.bin"));
        QVERIFY(readAll(target) == big);
        // A single file left, hidden ones included, shows no temporary file remained after the
        // replace.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
    }

    void saveAsCancelAndFailure() {
        // An empty answer is a cancel: "" and no toast at all.
        m_dialogs.answers = {QString()};
        QCOMPARE(waitForPath([&](auto done) { m_save->saveBlob("x", "a.txt", {}, done); }), QString());
        QCOMPARE(m_toasts->rowCount(), 0);

        // The parent folder does not exist. Save-as failures use the 下载失败 prefix, unlike the 保存失败
        // prefix of automatic saves.
        m_dialogs.answers = {dir("missing-folder/a.txt")};
        QCOMPARE(waitForPath([&](auto done) { m_save->saveBlob("x", "a.txt", {}, done); }), QString());
        QString kind;
        QVERIFY(lastToast(&kind).startsWith(QStringLiteral("下载失败：")));
        QCOMPARE(kind, QStringLiteral("error"));
    }

    void pickSaveDirectory() {
        m_dialogs.answers = {dir("Documents")};
        // The title and starting folder reach the dialog unchanged.
        QCOMPARE(waitForPath([&](auto done) { m_save->pickSaveDirectory(dir("chosen"), done); }), dir("Documents"));
        QCOMPARE(m_dialogs.lastTitle, QStringLiteral("选择文件保存目录"));
        QCOMPARE(m_dialogs.lastStart, dir("chosen"));
        // The answer queue is empty by now, so the dialog reads as cancelled and "" comes back.
        QCOMPARE(waitForPath([&](auto done) { m_save->pickSaveDirectory({}, done); }), QString());
    }

    // --- streamed writes and Base64 ----------------------------------------------------------

    void writeBlobToPathStreams() {
        // The odd 123-byte tail means the last read is a partial block for any power-of-two block
        // size.
        const QByteArray content = randomBytes(20 * kMiB + 123);
        const QString source = dir("source.bin");
        touch(source, content);
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString target = dir("copy.bin");
        // std::nullopt means success; a string is the error text.
        QCOMPARE(writeBlobToPath(target, &file), std::nullopt);
        QVERIFY(readAll(target) == content);

        // The bytes overload writes a shorter payload; reading back exactly "short" shows the old
        // 20 MiB file was replaced, with no old tail left behind.
        QCOMPARE(writeBlobToPath(target, QByteArray("short")), std::nullopt);
        QCOMPARE(readAll(target), QByteArray("short"));  // replaced, not overwritten in place
    }

    void writeBlobToPathFailureKeepsTheOldFile() {
        const QString target = dir("kept.bin");
        touch(target, "old");
        // The device fails after 3 MiB. Its error string comes back, the old content survives, and
        // only kept.bin matches the pattern, so nothing partial is left next to it.
        FailingDevice failing(3 * kMiB);
        QCOMPARE(writeBlobToPath(target, &failing), std::optional<QString>(QStringLiteral("disk gone")));
        QCOMPARE(readAll(target), QByteArray("old"));
        QCOMPARE(QDir(m_tmp.path()).entryList({"kept.bin*"}, QDir::Files | QDir::Hidden).size(), 1);
    }

    void base64ToBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("padded") << "aGVsbG8=" << QByteArray("hello") << true;
        QTest::newRow("unpadded") << "aGVsbG8" << QByteArray("hello") << true;
        QTest::newRow("line breaks") << "aGVs\r\nbG8=\n" << QByteArray("hello") << true;
        // The URL-safe alphabet is rejected rather than translated.
        QTest::newRow("url alphabet") << "-_-_" << QByteArray() << false;
        QTest::newRow("garbage") << "not base64!" << QByteArray() << false;
        QTest::newRow("non-ASCII") << QStringLiteral("aGVsbG8文") << QByteArray() << false;
        // Empty text is valid and decodes to empty bytes, which is distinct from std::nullopt.
        QTest::newRow("empty") << "" << QByteArray() << true;
    }
    void base64ToBytes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        const std::optional<QByteArray> decoded = lumova::base64ToBytes(text);
        QCOMPARE(decoded.has_value(), valid);
        if (valid) QCOMPARE(*decoded, bytes);
    }

    // --- sharing ----------------------------------------------------------------------------------

    void shareWithoutShareSheet() {
        // With no share sheet, the share fails before any request is made, and
        // SaveService::canShare reports the same.
        m_share.supported = false;
        QVERIFY(!shareAndWait({SharedFile{"a.txt", {}, "x"}, {}, {}}));
        QString kind;
        QCOMPARE(lastToast(&kind), QStringLiteral("当前平台不支持系统分享"));
        QCOMPARE(kind, QStringLiteral("error"));
        QVERIFY(m_share.requests.isEmpty());
        QVERIFY(!m_save->canShare());
    }

    void shareLargeFileByStagedPath() {
        const QByteArray big(60 * kMiB, 'b');
        // Sixty MiB is shared through a staged file instead of in memory. The title comes from the
        // file name, and the link is dropped from the request.
        QVERIFY(shareAndWait({SharedFile{"视频:final?.mp4", "video/mp4", big}, "https://x.test/v", ""}));
        QCOMPARE(m_share.requests.size(), 1);
        const ShareRequest& r = m_share.requests.first();
        QVERIFY(r.files.isEmpty());
        QCOMPARE(r.title, QStringLiteral("视频:final?.mp4"));
        QVERIFY(r.url.isEmpty());
        QCOMPARE(r.paths.size(), 1);
        const QFileInfo staged(r.paths.first());
        // The staged name is nowMs in base 36, then "_", then the file name with ':' and '?'
        // turned into '_'; the fixed clock makes the prefix predictable.
        QCOMPARE(staged.fileName(), QString::number(m_clock->nowMs(), 36) + QStringLiteral("_视频_final_.mp4"));
        QCOMPARE(staged.dir().dirName(), QStringLiteral("lmv-share"));
        QVERIFY(staged.absolutePath().startsWith(dir("tmp")));
        QCOMPARE(staged.size(), big.size());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(staged.absolutePath()).constData(), &st), 0);
        // The staging folder lmv-share is created with permissions 0700, checked here through
        // stat.
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    void shareSmallFileAsContent() {
        const QByteArray ten(10 * kMiB, 't');
        // Ten MiB is sent as in-memory content. The title is trimmed, an upper-case HTTPS scheme
        // is kept as given, and an empty MIME type becomes application/octet-stream.
        QVERIFY(shareAndWait({SharedFile{"notes.pdf", "", ten}, "HTTPS://x.test/notes", "  周报  "}));
        const ShareRequest& r = m_share.requests.first();
        QCOMPARE(r.title, QStringLiteral("周报"));
        QCOMPARE(r.url, QStringLiteral("HTTPS://x.test/notes"));
        QVERIFY(r.paths.isEmpty());
        QCOMPARE(r.files.size(), 1);
        QCOMPARE(r.files.first().name, QStringLiteral("notes.pdf"));
        QCOMPARE(r.files.first().mimeType, QStringLiteral("application/octet-stream"));
        QCOMPARE(r.files.first().data.size(), ten.size());
    }

    void shareNothing_data() {
        QTest::addColumn<QString>("url");
        // Empty content with no link, or a link that is not http(s), leaves nothing to share, so
        // the sheet is never asked.
        QTest::newRow("ftp link") << "ftp://files.test/a.zip";
        QTest::newRow("nothing") << "";
        QTest::newRow("file link") << "file:///etc/passwd";
    }
    void shareNothing() {
        QFETCH(QString, url);
        QVERIFY(!shareAndWait({SharedFile{"empty.txt", {}, {}}, url, {}}));
        QCOMPARE(lastToast(), QStringLiteral("没有可分享的内容：非 http(s) 链接的空内容无法直接分享"));
        QVERIFY(m_share.requests.isEmpty());
    }

    void shareLinkDownloadsItsTarget() {
        // The prepared file has no name; the fake download fills in the requested one.
        m_fetchAnswer = FetchResult(SharedFile{{}, "application/pdf", "%PDF-1.7"});
        QVERIFY(shareAndWait({std::nullopt, "https://cdn.test/files/%E6%8A%A5%E5%91%8A.pdf?sig=1", "季度总结"}));
        // The title has no extension, so the name comes from the last URL path segment,
        // percent-decoded and without the query.
        QCOMPARE(m_fetchedName, QStringLiteral("报告.pdf"));
        const ShareRequest& r = m_share.requests.first();
        QCOMPARE(r.files.size(), 1);
        QCOMPARE(r.files.first().name, QStringLiteral("报告.pdf"));
        // The original link travels alongside the downloaded file.
        QCOMPARE(r.url, QStringLiteral("https://cdn.test/files/%E6%8A%A5%E5%91%8A.pdf?sig=1"));
    }

    void shareLinkFallsBackToTheLink() {
        // Download fails: the link itself is shared.
        QVERIFY(shareAndWait({std::nullopt, "https://x.test/page", "标题"}));
        QCOMPARE(m_share.requests.size(), 1);
        QVERIFY(m_share.requests.first().files.isEmpty());
        QCOMPARE(m_share.requests.first().url, QStringLiteral("https://x.test/page"));

        // The share sheet refuses the file: the link is tried next; its refusal is reported.
        m_share.requests.clear();
        // The download now succeeds, but the sheet answers "busy" to every request: the file is
        // tried first, then the link alone, and the second refusal is the one toasted.
        m_fetchAnswer = FetchResult(SharedFile{{}, {}, "data"});
        m_share.answer = QStringLiteral("busy");
        QVERIFY(!shareAndWait({std::nullopt, "https://x.test/a.txt", {}}));
        QCOMPARE(m_share.requests.size(), 2);
        QCOMPARE(m_share.requests.at(1).files.size(), 0);
        QCOMPARE(lastToast(), QStringLiteral("分享失败：busy"));
    }

    void nameForUrl_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("title with extension") << "报告.docx" << "https://x.test/dl/a.pdf" << "报告.docx";
        QTest::newRow("segment with extension") << "报告" << "https://x.test/dl/a.pdf" << "a.pdf";
        // An extension that long is not treated as one, so the title is used even though it has no
        // extension.
        QTest::newRow("long extension is none") << "报告" << "https://x.test/a.verylongext" << "报告";
        // With neither a title nor a usable segment, a fixed placeholder name is used.
        QTest::newRow("nothing") << "" << "https://x.test/" << "分享文件";
    }
    void nameForUrl() {
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(ShareService::nameForUrl(title, QUrl(url)), name);
    }

    void shareLimits_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("paths");
        QTest::addColumn<int>("nameBytes");
        QTest::addColumn<int>("titleBytes");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        // Files and paths count together toward a cap of 16 items: 10 plus 6 passes, 10 plus 7 is
        // refused.
        QTest::newRow("16 files") << 10 << 6 << 10 << 10 << "" << true;
        QTest::newRow("17 files") << 10 << 7 << 10 << 10 << "" << false;
        QTest::newRow("name of 255 bytes") << 1 << 0 << 255 << 10 << "" << true;
        QTest::newRow("name of 256 bytes") << 1 << 0 << 256 << 10 << "" << false;
        QTest::newRow("title of 1024 bytes") << 0 << 1 << 10 << 1024 << "" << true;
        QTest::newRow("title of 1025 bytes") << 0 << 1 << 10 << 1025 << "" << false;
        QTest::newRow("https link") << 0 << 0 << 10 << 10 << "https://x.test/a" << true;
        QTest::newRow("ftp link") << 0 << 0 << 10 << 10 << "ftp://x.test/a" << false;
        QTest::newRow("link without host") << 0 << 0 << 10 << 10 << "https:///a" << false;
        QTest::newRow("link of 4097 bytes") << 0 << 0 << 10 << 10 << "https://x.test/" + QString(4082, u'a') << false;
        QTest::newRow("nothing") << 0 << 0 << 10 << 10 << "" << false;
    }
    void shareLimits() {
        QFETCH(int, files);
        QFETCH(int, paths);
        QFETCH(int, nameBytes);
        QFETCH(int, titleBytes);
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        ShareRequest r;
        // ASCII characters, so the character count here equals the UTF-8 byte count that the
        // limits apply to.
        r.title = QString(titleBytes, u't');
        r.url = url;
        for (int i = 0; i < files; ++i) r.files.append({QString(nameBytes, u'n'), {}, "x"});
        for (int i = 0; i < paths; ++i) r.paths.append(QStringLiteral("/tmp/p%1").arg(i));
        bool answered = false;
        // The request is checked before the callback returns; answered is read right after the
        // call, without waiting.
        m_shareService->share(r, [&](std::optional<QString> error) {
            answered = true;
            QCOMPARE(!error.has_value(), accepted);
        });
        QVERIFY(answered);
        QCOMPARE(m_share.requests.size(), accepted ? 1 : 0);  // a refused request never reaches the sheet
    }

    void shareSizeLimits() {
        const QByteArray fifty(50 * kMiB, 'f');
        // Fields in order: title, text, url, files, paths. Two 50 MiB files, 100 MiB in all, pass.
        ShareRequest r{"t", {}, {}, {{"a", {}, fifty}, {"b", {}, fifty}}, {}};
        QCOMPARE(checkShareRequest(r), std::nullopt);  // 100 MiB in all is allowed
        r.files.append({"c", {}, "1"});
        // One extra byte pushes the total over 100 MiB.
        QVERIFY(checkShareRequest(r).has_value());
        ShareRequest one{"t", {}, {}, {{"a", {}, fifty + "1"}}, {}};
        // A single file of 50 MiB plus one byte is refused, even though the total stays under 100
        // MiB.
        QVERIFY(checkShareRequest(one).has_value());
        ShareRequest text{"t", QString(64 * 1024 + 1, u'x'), {}, {}, {}};
        // The second field is refused at 64 KiB plus one character.
        QVERIFY(checkShareRequest(text).has_value());
        ShareRequest path{"t", {}, {}, {}, {u'/' + QString(4096, u'p')}};
        // A path of "/" plus 4096 characters is refused.
        QVERIFY(checkShareRequest(path).has_value());
    }

    // --- downloads for sharing ------------------------------------------------------------------

    void fetchAsFile() {
        // service is the origin allowed a token; other listens on another port and so is a
        // different origin.
        TinyHttpServer service, other;
        service.responses["/ok"] = TinyHttpServer::ok("body", "text/csv");
        service.responses["/away"] = "HTTP/1.1 302 Found\r\nLocation: " + other.url("/ok").toEncoded() +
                                     "\r\nContent-Length: 0\r\n\r\n";
        service.responses["/big"] = TinyHttpServer::ok(QByteArray(2048, 'b'), "application/zip");
        other.responses["/ok"] = TinyHttpServer::ok("elsewhere", "text/plain");
        const QUrl serviceOrigin = service.url({});
        QNetworkAccessManager network;
        // The hook adds the bearer header only for URLs with the same origin as service and
        // returns true only in that case.
        FileFetcher fetcher(&network, [&](QNetworkRequest& r) {
            if (!sameOrigin(r.url(), serviceOrigin)) return false;
            r.setRawHeader("Authorization", "Bearer secret-token");
            return true;
        });
        // Bodies over 1024 bytes are refused, so the 2048-byte /big response fails.
        fetcher.setMaxBytes(1024);
        auto fetch = [&](const QUrl& url, const QString& mime) {
            std::optional<FetchResult> result;
            // The name passed here replaces any name from the server. A non-empty MIME argument
            // overrides the response's Content-Type; an empty one keeps it.
            fetcher.fetchAsFile(url, "f.bin", mime, this, [&](FetchResult r) { result = std::move(r); });
            // A hang becomes a -1 error, so the checks below fail instead of blocking.
            if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000)) return FetchResult(ApiError{-1, "timeout"});
            return *result;
        };

        FetchResult r = fetch(service.url("/ok"), {});
        QVERIFY(r.ok());
        QCOMPARE(r.value().data, QByteArray("body"));
        QCOMPARE(r.value().name, QStringLiteral("f.bin"));
        QCOMPARE(r.value().mimeType, QStringLiteral("text/csv"));
        QVERIFY(service.heads.last().contains("Bearer secret-token"));

        r = fetch(other.url("/ok"), QStringLiteral("application/x-given"));
        QVERIFY(r.ok());
        QCOMPARE(r.value().mimeType, QStringLiteral("application/x-given"));
        QVERIFY(!other.heads.last().contains("Authorization"));

        // A status outside success becomes a message carrying that status in parentheses, here
        // 404.
        r = fetch(service.url("/missing"), {});
        QVERIFY(!r.ok());
        QCOMPARE(r.error().message, QStringLiteral("下载失败（404）"));

        // A redirect away from the service never carries the token.
        const int otherRequests = other.heads.size();
        // The redirect is not followed: the answer is a 302 failure. Any request that did reach
        // other is checked to carry no token.
        r = fetch(service.url("/away"), {});
        QVERIFY(!r.ok());
        QCOMPARE(r.error().message, QStringLiteral("下载失败（302）"));
        for (qsizetype i = otherRequests; i < other.heads.size(); ++i)
            QVERIFY(!other.heads.at(i).contains("secret-token"));

        // Exceeding the byte cap yields an error that starts with the download-failure prefix.
        r = fetch(service.url("/big"), {});
        QVERIFY(!r.ok());
        QVERIFY(r.error().message.startsWith(QStringLiteral("下载失败")));
    }
};

QTEST_MAIN(TestSaveFiles)
#include "tst_savefiles.moc"
