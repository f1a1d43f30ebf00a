// The host layer: clipboard files, the session-file diagnostic, the single-instance guard, the
// close-hides rule, the window commands and the keychain.
#include "FakeClock.h"
#include "host/Clipboard.h"
#include "host/HostApplication.h"
#include "host/HostCommands.h"
#include "host/KeychainSecretStore.h"
#include "host/SingleInstance.h"
#include "host/WindowLifecycle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWindow>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lumova;
using lumova::test::FakeClock;

namespace {

// Replaces the system clipboard with a fixed list of URLs and fixed PNG bytes. Both are returned
// by value on every call, so one instance gives the same answer however often readClipboardFiles
// asks it.
class FakeClipboard final : public IClipboard {
public:
    FakeClipboard(QList<QUrl> urls, QByteArray png) : m_urls(std::move(urls)), m_png(std::move(png)) {}
    QList<QUrl> urls() const override { return m_urls; }
    QByteArray pngData() const override { return m_png; }

private:
    QList<QUrl> m_urls;
    QByteArray m_png;
};

// Fixed leading bytes followed by an arbitrary tail. The tests compare written image files byte
// for byte against this value, so it only needs to be recognisable.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + "rest-of-image";

// QVERIFY returns from this void helper when the open fails, so the test records a failure and
// nothing is written. Truncate makes a second write replace the earlier content instead of mixing
// with it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Reads one key through a store and waits for the answer.
std::optional<QString> readSecret(ISecretStore& store, const QString& key) {
    bool done = false;
    std::optional<QString> value;
    // Passing the store as the context object ties the callback to the store. The lambda captures
    // locals by reference, and done flips only when the answer arrives.
    store.read(key, &store, [&](std::optional<QString> v) {
        done = true;
        value = std::move(v);
    });
    // Waits up to 10 seconds while running the event loop. On a timeout only a warning is logged,
    // and the still-empty value comes back, which the caller cannot tell apart from a missing key.
    if (!QTest::qWaitFor([&] { return done; }, 10000)) qWarning("keychain read did not answer");
    return value;
}

// Set in the child process that runs without a usable session bus.
bool inChildWithoutBus() { return qEnvironmentVariableIsSet("LUMOVA_TEST_NO_BUS"); }

}  // namespace

class TestHost : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;  // the system temporary folder as the code under test sees it
    // Earlier TMPDIR value. A null array means the variable was unset, so cleanupTestCase can tell
    // "unset" apart from "set but empty".
    QByteArray m_oldTmp;

    // Rebuilds the folder readClipboardFiles is expected to use: a per-user folder named with the
    // effective uid under the temporary folder, with the clipboard folder inside it.
    QString clipboardDir() const {
        return QDir(m_tmp.path()).filePath(QStringLiteral("lumova-%1/lmv-clipboard").arg(::geteuid()));
    }
    // Lists files only, not subfolders, so a test can check that no image was saved.
    QStringList writtenImages() const { return QDir(clipboardDir()).entryList(QDir::Files); }

private slots:
    void initTestCase() {
        // Test mode sends QStandardPaths to test locations, so the run does not touch the user's
        // real folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_tmp.isValid());
        m_oldTmp = qgetenv("TMPDIR");
        // TMPDIR is redirected before any test runs. QDir::tempPath is then compared to it, so a
        // mismatch fails here instead of making the clipboard checks look in the wrong folder.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        QCOMPARE(QDir::tempPath(), m_tmp.path());
    }
    void cleanupTestCase() {
        if (m_oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }
    // init runs before every test function and every data row. Each case therefore starts without
    // a clipboard folder, and writtenImages reflects only that case.
    void init() { QDir(clipboardDir()).removeRecursively(); }

    // ---- read_clipboard_files ------------------------------------------------------------

    void clipboardFiles_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<QStringList>("paths");  // empty with png: one new image file expected
        // With local files and PNG data both present, only the file paths come back and the image
        // is ignored. Non-ASCII characters and spaces come back as plain local paths.
        QTest::newRow("files and PNG: paths only")
            << QList<QUrl>{QUrl::fromLocalFile("/home/u/报告.docx"), QUrl::fromLocalFile("/tmp/a b.txt")}
            << kPng << QStringList{"/home/u/报告.docx", "/tmp/a b.txt"};
        QTest::newRow("files only") << QList<QUrl>{QUrl::fromLocalFile("/x/y.pdf")} << QByteArray()
                                    << QStringList{"/x/y.pdf"};
        // A URL that is not a local file is dropped. With no PNG data either, the result is an
        // empty list.
        QTest::newRow("web links are not files") << QList<QUrl>{QUrl("https://example.com/a.png")}
                                                 << QByteArray() << QStringList();
        QTest::newRow("neither") << QList<QUrl>{} << QByteArray() << QStringList();
    }
    void clipboardFiles() {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QByteArray, png);
        QFETCH(QStringList, paths);
        // The last argument is the millisecond timestamp used to name a saved image. Here it must
        // have no effect, because no image may be written when files win or nothing is usable.
        QCOMPARE(readClipboardFiles(FakeClipboard(urls, png), 1700000000123), paths);
        QVERIFY(writtenImages().isEmpty());  // no image written
    }

    void clipboardImage_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::newRow("PNG only") << QList<QUrl>{};
        // A web link does not count as a file, so the PNG data is still saved, just as when no
        // URLs are present.
        QTest::newRow("PNG and a web link") << QList<QUrl>{QUrl("https://example.com/x.png")};
    }
    void clipboardImage() {
        QFETCH(QList<QUrl>, urls);
        const QStringList paths = readClipboardFiles(FakeClipboard(urls, kPng), 1700000000123);
        QCOMPARE(paths.size(), 1);
        const QFileInfo info(paths.first());
        QCOMPARE(info.absolutePath(), clipboardDir());
        // The name is a fixed prefix, the exact timestamp passed in (1700000000123) and .png.
        // Given the clock value, the name is fully predictable.
        QCOMPARE(info.fileName(), QString::fromUtf8("粘贴图片-1700000000123.png"));
        QFile f(paths.first());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kPng);
        // Private to the user, the folder above it too.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(clipboardDir()).constData(), &st), 0);
        // Only the permission bits are compared, and both the clipboard folder and its per-user
        // parent must be 0700.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(::stat(QFile::encodeName(info.absoluteDir().absolutePath() + "/..").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }

    // Two reads with the same timestamp, 42, would produce the same name. The second read must get
    // a different name that still ends in .png. Each file keeping its own bytes shows the first
    // file was not overwritten.
    void clipboardSameMillisecond() {
        const QByteArray second = kPng + "-second";
        const QStringList a = readClipboardFiles(FakeClipboard({}, kPng), 42);
        const QStringList b = readClipboardFiles(FakeClipboard({}, second), 42);
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.size(), 1);
        QVERIFY(a.first() != b.first());
        QVERIFY(b.first().endsWith(".png"));
        QFile fa(a.first()), fb(b.first());
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), kPng);
        QCOMPARE(fb.readAll(), second);
    }

    // A folder that is not ours is not written into.
    void clipboardRefusesForeignFolder() {
        // The per-user parent folder is deleted and replaced by a symlink to another folder. The
        // code under test must then refuse to write through a path that exists but is a link.
        const QString base = QDir(m_tmp.path()).filePath(QStringLiteral("lumova-%1").arg(::geteuid()));
        QDir(base).removeRecursively();
        const QString elsewhere = QDir(m_tmp.path()).filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, base));
        const QStringList paths = readClipboardFiles(FakeClipboard({}, kPng), 7);
        // The link is removed before the checks, so a failing QVERIFY below does not leave it
        // behind for later tests.
        QFile::remove(base);
        QVERIFY(paths.isEmpty());
        // Nothing may appear in the link's target, neither a file nor a folder.
        QVERIFY(QDir(elsewhere).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // ---- read_auth_file ------------------------------------------------------------------

    void authFileDiagnostic_data() {
        // A null array means no file is written at all. An empty but non-null array would create
        // an empty file instead.
        QTest::addColumn<QByteArray>("content");  // null: no file
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QByteArray() << "<file not found>";
        QTest::newRow("plain") << QByteArray(R"({"state":{"user":null},"version":0})")
                               << R"({"state":{"user":null},"version":0})";
        // The whole token value, including the escaped quote inside it, becomes <redacted>. The
        // other keys and their order stay as they were.
        QTest::newRow("token redacted")
            << QByteArray("{\"state\":{\"token\":\"eyJ.secret\\\"x\",\"user\":{\"id\":\"u\"}},\"version\":0}")
            << R"({"state":{"token":"<redacted>","user":{"id":"u"}},"version":0})";
        // The prefix is 26 characters, so 174 x's make exactly 200. The output is cut at that
        // point with no closing quote or braces added.
        QTest::newRow("long: first 200 characters")
            << QByteArray("{\"state\":{\"user\":{\"name\":\"") + QByteArray(300, 'x') + "\"}}}"
            << QString("{\"state\":{\"user\":{\"name\":\"") + QString(200 - 26, 'x');
        // Bytes that are not valid UTF-8 give <read error> instead of partly decoded text.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"a\":\"\xff\xfe\"}") << "<read error>";
    }
    void authFileDiagnostic() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("auth.json");
        if (!content.isNull()) writeFile(path, content);
        const QString text = HostCommands::authFileDiagnostic(path);
        QCOMPARE(text, QStringLiteral("path: %1\nexists: %2\ncontent: %3")
                           .arg(path, content.isNull() ? "false" : "true", expected));
        // In the redacted row "secret" occurs only inside the token, so its absence confirms the
        // redaction.
        QVERIFY(!text.contains("secret"));
    }

    // A token long enough to straddle the 200-character cut is not partly shown either.
    void authFileTokenAtTheCut() {
        QTemporaryDir dir;
        const QString path = dir.filePath("auth.json");
        const QByteArray token(400, 'T');
        // The token starts about 38 characters in, well inside the first 200. Cutting before
        // redacting would therefore show about 160 T's.
        writeFile(path, "{\"state\":{\"user\":{\"id\":\"u\"},\"token\":\"" + token + "\"}}");
        QVERIFY(!HostCommands::authFileDiagnostic(path).contains("TTTT"));
    }

    void authFileUnreadable() {
        QTemporaryDir dir;
        const QString path = dir.filePath("auth.json");
        // A directory at the file's path counts as existing but cannot be read as text, which
        // gives exists: true and <read error>.
        QVERIFY(QDir().mkpath(path));  // exists, but cannot be read as text
        QVERIFY(HostCommands::authFileDiagnostic(path).endsWith("\nexists: true\ncontent: <read error>"));
    }

    void readAuthFileCommand() {
        QTemporaryDir dir;
        const QString path = dir.filePath("auth.json");
        writeFile(path, "{}");
        FakeClock clock;
        // The arguments are the window lifecycle, the clipboard, the clock and the auth file path.
        // Passing null for the first two still lets this command run.
        HostCommands host(nullptr, nullptr, &clock, path);
        QString text, error;
        bool done = false;
        // The answer comes through a callback with a text and an error. QTRY_VERIFY runs the event
        // loop until the callback has fired, so it may arrive later than the call.
        host.readAuthFile(this, [&](QString t, QString e) {
            text = t;
            error = e;
            done = true;
        });
        QTRY_VERIFY(done);
        QVERIFY(error.isEmpty());
        QVERIFY(text.endsWith("content: {}"));

        // An empty path gives a non-empty error instead of a "file not found" diagnostic.
        HostCommands noData(nullptr, nullptr, &clock, QString());
        done = false;
        noData.readAuthFile(this, [&](QString, QString e) {
            error = e;
            done = true;
        });
        QTRY_VERIFY(done);
        QVERIFY(!error.isEmpty());
    }

    // ---- single instance -----------------------------------------------------------------

    void singleInstance() {
        // A fresh UUID under the test's temporary folder keeps this socket name apart from other
        // runs and other cases.
        const QString name = QDir(m_tmp.path()).filePath("si-" + QUuid::createUuid().toString(QUuid::Id128));
        SingleInstance first(name);
        QVERIFY(first.claim());
        // The spy is attached after the claim. The primary emits activationRequested each time a
        // later instance fails to claim.
        QSignalSpy activation(&first, &SingleInstance::activationRequested);
        {
            // second is scoped, so it is destroyed before the wait. Its failed claim is what asks
            // the first instance forward.
            SingleInstance second(name);
            QVERIFY(!second.claim());
        }
        QVERIFY(activation.wait(3000));
        QCOMPARE(activation.count(), 1);
        // A further failed launch adds one more activation, bringing the count to 2.
        SingleInstance third(name);
        QVERIFY(!third.claim());
        QTRY_COMPARE(activation.count(), 2);
    }

    // A socket file left by a crashed instance (bound, never unlinked) does not block the start.
    void singleInstanceStaleSocket() {
        const QString name = QDir(m_tmp.path()).filePath("si-" + QUuid::createUuid().toString(QUuid::Id128));
        const QByteArray native = QFile::encodeName(name);
        // Binds, listens and closes without unlinking. This leaves a socket file with no listener
        // behind it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // addr is zero-initialised and the name must be strictly shorter than sun_path. The byte
        // after the copied name is therefore the terminating zero.
        QVERIFY(size_t(native.size()) < sizeof(addr.sun_path));
        ::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        QCOMPARE(::listen(fd, 1), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(name));

        // The stale file must be taken over. first claims, and second's failed claim then reaches
        // first and triggers an activation.
        SingleInstance first(name);
        QVERIFY(first.claim());
        QSignalSpy activation(&first, &SingleInstance::activationRequested);
        SingleInstance second(name);
        QVERIFY(!second.claim());
        QVERIFY(activation.wait(3000));
    }

    // Two launches at once: the one that holds the instance lock is primary even before it
    // listens; the other neither listens nor takes the name over, it just exits.
    void singleInstanceLockDecides() {
        const QString name = QDir(m_tmp.path()).filePath("si-" + QUuid::createUuid().toString(QUuid::Id128));
        // Holding the lock file derived from the name makes this case look like a primary that has
        // locked but does not listen yet.
        QLockFile starting(SingleInstance::lockPath(name));  // a primary still starting up
        // A stale time of 0 means QLockFile never treats this lock as stale, so the second launch
        // cannot take it over by age.
        starting.setStaleLockTime(0);
        QVERIFY(starting.tryLock(0));
        SingleInstance second(name);
        QVERIFY(!second.claim());
        // The losing launch must not create the socket file.
        QVERIFY(!QFileInfo::exists(name));
        starting.unlock();
        SingleInstance third(name);
        // Once the lock is free, the next launch becomes primary.
        QVERIFY(third.claim());
    }

    // The restart after an update: once the running instance has released, the new process is
    // the primary at once (and not a second launch that asks the old one forward and exits).
    void singleInstanceReleaseHandsOver() {
        const QString name = QDir(m_tmp.path()).filePath("si-" + QUuid::createUuid().toString(QUuid::Id128));
        SingleInstance old(name);
        QVERIFY(old.claim());
        QSignalSpy activation(&old, &SingleInstance::activationRequested);
        // release gives the name up while the object lives on. next then claims at once, and old
        // receives no activation.
        old.release();
        SingleInstance next(name);
        QVERIFY(next.claim());
        QCOMPARE(activation.count(), 0);
        SingleInstance later(name);
        QVERIFY(!later.claim());  // the new one is the primary now
    }

    // ---- window lifecycle and commands -----------------------------------------------------

    void closeHides() {
        QWindow window;
        window.resize(1000, 680);
        WindowLifecycle lifecycle;
        lifecycle.setWindow(&window);
        window.show();
        // Waits until the window is actually mapped, so the close below is tried on a real
        // on-screen window.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // close returns false because the close event was ignored.
        QVERIFY(!window.close());  // refused: the window only hides
        QVERIFY(!window.isVisible());
        // A non-null handle means the platform window still exists.
        QVERIFY(window.handle());  // hidden, not destroyed
        lifecycle.showAndFocus();
        QVERIFY(window.isVisible());

        window.setWindowStates(Qt::WindowMinimized);
        // Besides showing the window, this clears the minimized state, as checked below.
        lifecycle.restoreFromSecondLaunch();
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowStates() & Qt::WindowMinimized));

        // With quitting set, the close rule is lifted. The close goes through and the platform
        // window is destroyed.
        lifecycle.setQuitting(true);
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        QVERIFY(!window.handle());  // the close went through
    }

    void windowCommands() {
        FakeClock clock;
        WindowLifecycle noWindow;
        // With a lifecycle that has no window, show and hide return std::nullopt and invoke still
        // reports ok. A null clipboard yields an empty list.
        HostCommands bare(&noWindow, nullptr, &clock, QString());
        QCOMPARE(bare.showMainWindow(), std::nullopt);
        QCOMPARE(bare.hideMainWindow(), std::nullopt);
        QCOMPARE(bare.invoke("show_main_window").value("ok").toBool(), true);
        QCOMPARE(bare.invoke("hide_main_window").value("ok").toBool(), true);
        QCOMPARE(bare.invoke("read_clipboard_files").value("value").toStringList(), QStringList());
        // A null lifecycle also gives std::nullopt instead of failing.
        HostCommands none(nullptr, nullptr, &clock, QString());
        QCOMPARE(none.showMainWindow(), std::nullopt);

        QWindow window;
        WindowLifecycle lifecycle;
        lifecycle.setWindow(&window);
        // The clipboard is handed over as a unique_ptr, so HostCommands owns it.
        HostCommands host(&lifecycle, std::make_unique<FakeClipboard>(
                                          QList<QUrl>{QUrl::fromLocalFile("/a/b")}, QByteArray()),
                          &clock, QString());
        QCOMPARE(host.invoke("show_main_window").value("ok").toBool(), true);
        QVERIFY(window.isVisible());
        QCOMPARE(host.invoke("hide_main_window").value("ok").toBool(), true);
        QVERIFY(!window.isVisible());
        QCOMPARE(host.invoke("read_clipboard_files").value("value").toStringList(), QStringList{"/a/b"});
        QSignalSpy newChat(&host, &HostCommands::newChatEnabledChanged);
        // Arguments are passed as a map. Enabling flips newChatEnabled and emits the change signal
        // exactly once.
        QCOMPARE(host.invoke("set_new_chat_enabled", {{"enabled", true}}).value("ok").toBool(), true);
        QVERIFY(host.newChatEnabled());
        QCOMPARE(newChat.count(), 1);
        // No generic escape hatch: unknown commands, the diagnostic included, are refused.
        QCOMPARE(host.invoke("read_auth_file").value("ok").toBool(), false);
        // A name outside the known set is refused with ok false, whatever arguments come with it.
        QCOMPARE(host.invoke("write_file", {{"path", "/etc/x"}}).value("ok").toBool(), false);
    }

    // ---- keychain ------------------------------------------------------------------------

    void keychainWriteThenRead() {
        // A unique service name per run keeps this test from reading entries left by other runs.
        const QString service = "lumova-test-" + QUuid::createUuid().toString(QUuid::Id128);
        KeychainSecretStore store(service);
        // A missing key reads as std::nullopt. After write, read returns the value, including a
        // non-ASCII character. After remove, the key is missing again.
        QCOMPARE(readSecret(store, "tarnel-auth.token"), std::nullopt);
        store.write("tarnel-auth.token", "tok-α");
        QCOMPARE(readSecret(store, "tarnel-auth.token"), std::optional<QString>("tok-α"));
        store.remove("tarnel-auth.token");
        QCOMPARE(readSecret(store, "tarnel-auth.token"), std::nullopt);
    }

    // A restart reads what the last run wrote, where a keychain answers.
    void keychainAcrossInstances() {
        const QString service = "lumova-test-" + QUuid::createUuid().toString(QUuid::Id128);
        {
            // The probe read waits for an answer so that available() reflects a real reply.
            // Without a working keychain, the test is skipped.
            KeychainSecretStore probe(service);
            readSecret(probe, "probe");
            if (!probe.available()) QSKIP("no keychain on this machine");
        }
        {
            // The writer is destroyed before any reader exists, so the value must outlive the
            // object that wrote it.
            KeychainSecretStore writer(service);
            writer.write("tarnel-auth.token", "persisted-token");
            writer.write("lmv_login_pwd", "c2NyYW1ibGVk");
        }
        std::optional<QString> seen;
        // Up to 50 tries, 100 ms apart, each with a fresh store. The write gets about 5 seconds to
        // become visible.
        for (int i = 0; i < 50 && seen != std::optional<QString>("persisted-token"); ++i) {
            KeychainSecretStore reader(service);
            seen = readSecret(reader, "tarnel-auth.token");
            if (!seen) QTest::qWait(100);
        }
        QCOMPARE(seen, std::optional<QString>("persisted-token"));
        {
            KeychainSecretStore remover(service);
            remover.remove("tarnel-auth.token");
            remover.remove("lmv_login_pwd");
            // settle waits up to 5000 ms for the queued removals. Afterwards no job may remain
            // pending.
            QVERIFY(remover.settle(5000));  // a quit right after a sign-out waits for it
            QCOMPARE(remover.pendingJobs(), 0);
        }
        KeychainSecretStore after(service);
        // Retries the read for up to 5 seconds until the token is gone.
        QTRY_COMPARE_WITH_TIMEOUT(readSecret(after, "tarnel-auth.token"), std::nullopt, 5000);
    }

    // Without a keychain (no session bus) secrets stay readable for the run and nothing fails.
    void keychainUnavailable() {
        // In the normal run, this case starts the same test binary again in a child process and
        // only checks its exit code.
        if (!inChildWithoutBus()) {
            // Run this case again in a child process that has no session bus.
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove("DBUS_SESSION_BUS_ADDRESS");
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
            // The display variables are removed, and the bus address points at a path that does
            // not exist, so any connection attempt fails.
            env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumova-test-bus");
            env.insert("LUMOVA_TEST_NO_BUS", "1");
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // Passing the function name runs only this case in the child. Merged output is shown
            // if the exit code is not 0.
            child.start(QCoreApplication::applicationFilePath(), {"keychainUnavailable"});
            QVERIFY(child.waitForFinished(60000));
            QVERIFY2(child.exitCode() == 0, child.readAll().constData());
            return;
        }
        const QString service = "lumova-test-" + QUuid::createUuid().toString(QUuid::Id128);
        KeychainSecretStore store(service);
        // The write happens before availability is known. The value must still be readable for the
        // rest of the run.
        store.write("tarnel-auth.token", "run-only");
        QCOMPARE(readSecret(store, "tarnel-auth.token"), std::optional<QString>("run-only"));
        QCOMPARE(readSecret(store, "other"), std::nullopt);
        // available() turns false once the keychain attempt has failed, which may take up to 10
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!store.available(), 10000);
        QCOMPARE(readSecret(store, "tarnel-auth.token"), std::optional<QString>("run-only"));
        // Even with no keychain, later writes replace the in-memory value.
        store.write("tarnel-auth.token", "second");
        QCOMPARE(readSecret(store, "tarnel-auth.token"), std::optional<QString>("second"));
    }

    // Quitting (menu or system) must not be stopped by the close-hides rule: Qt closes the
    // windows while quitting. Last on purpose: after a quit no event loop runs again.
    void quitLetsClosesThrough() {
        // This works only because main creates a HostApplication. With a plain application object
        // the cast gives null.
        auto* app = qobject_cast<HostApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        QWindow window;
        WindowLifecycle lifecycle;
        lifecycle.setWindow(&window);
        // With lifecycle as the context object, the connection is dropped when lifecycle is
        // destroyed at the end of this function.
        connect(app, &HostApplication::quitting, &lifecycle, [&] { lifecycle.setQuitting(true); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.close());  // an ordinary close only hides
        window.show();

        // requestQuit sets isQuitting and emits quitting before it returns, which is why both are
        // checked immediately after.
        app->requestQuit();
        QVERIFY(app->isQuitting());
        QVERIFY(lifecycle.quitting());
        // Lets any queued close or quit events run once before the final check.
        QCoreApplication::processEvents();
        // Whether Qt closed the window on its way out or not, nothing keeps it alive now.
        QVERIFY(window.close());
        QVERIFY(!window.handle());
    }

    // Qt's own dialogs (file dialog, buttons) speak the interface's language.
    void qtTextsAreChinese() {
        // Passes only if the application object has loaded Qt's Chinese translations, which the
        // QPlatformTheme context then looks up.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }
};

// HostApplication is created before the test object. Tests such as quitLetsClosesThrough find it
// through QCoreApplication::instance, and qtTextsAreChinese relies on its translations.
int main(int argc, char** argv) {
    // The host's own application object, as in the product.
    HostApplication app(argc, argv);
    TestHost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_host.moc"
