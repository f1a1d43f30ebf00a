// The session store and its storage: lifetime, persistence in both copies, the keychain split,
// and the small stores underneath (key-value document, password scrambling).
#include "FakeClock.h"
#include "core/AuthStorage.h"
#include "core/AuthStore.h"
#include "core/KeyValueStore.h"
#include "core/PasswordScrambler.h"
#include "core/SecretStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace lumova;
using lumova::test::FakeClock;

namespace {

// Hours in milliseconds, the unit FakeClock::advance takes.
constexpr qint64 kHourMs = 3600 * 1000;

// Gives empty bytes when the file cannot be opened, so a "does not contain" check also passes when
// the file is absent.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates, so the new bytes replace a whole earlier document; it does not create missing
// folders.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QJsonObject kUser{{"id", "u1"}, {"name", "演示用户"}, {"email", "demo@example.com"}};
// Three workspaces in the order w1, w2, w3; the removeWorkspace rows depend on that order.
const QJsonArray kWorkspaces{QJsonObject{{"id", "w1"}, {"name", "一"}},
                             QJsonObject{{"id", "w2"}, {"name", "二"}},
                             QJsonObject{{"id", "w3"}, {"name", "三"}}};

// One installation: the key-value document, the session file and the keychain survive between
// AuthStore instances, like they survive a restart.
struct Install {
    QTemporaryDir dir;
    FakeClock clock;
    // The in-memory keychain belongs to the install, not to a run, so tokens written in one run
    // are seen by the next.
    MemorySecretStore secrets;
    // When false, AuthStorage gets an empty file path and only the key-value copy is kept.
    bool withFile = true;

    // The store/ folder is not made by the test; KeyValueStore creates it when writing.
    QString kvPath() const { return dir.filePath("store/kv.json"); }
    QString authPath() const { return dir.filePath("data/auth.json"); }

    // A new process: a fresh key-value store read from disk and a new AuthStore.
    struct Run {
        std::unique_ptr<KeyValueStore> kv;
        std::unique_ptr<AuthStore> auth;
    };
    // Returns a run that has not loaded; the recovery cases rely on a store holding no token yet.
    Run start() {
        Run r;
        r.kv = std::make_unique<KeyValueStore>(kvPath());
        r.auth = std::make_unique<AuthStore>(AuthStorage(r.kv.get(), withFile ? authPath() : QString()),
                                             &secrets, &clock);
        return r;
    }
    // Starts and waits until the persisted state (token from the keychain included) is loaded.
    Run startLoaded() {
        Run r = start();
        // Loading finishes later, so the run waits on loaded() for up to two seconds.
        r.auth->load();
        if (!QTest::qWaitFor([&] { return r.auth->loaded(); }, 2000)) qWarning("load did not finish");
        return r;
    }
};

}  // namespace

class TestAuthStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void lifetime_data() {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<bool>("valid");
        QTest::newRow("47 h") << 47 * kHourMs << true;
        // 48 hours exactly is still valid: the limit includes its end point.
        QTest::newRow("48 h exactly") << 48 * kHourMs << true;
        QTest::newRow("49 h") << 49 * kHourMs << false;
    }
    // A session restored after a restart lives 48 hours from sign-in; the first check after that
    // signs out.
    void lifetime() {
        QFETCH(qint64, elapsedMs);
        QFETCH(bool, valid);
        Install install;
        {
            auto first = install.startLoaded();
            first.auth->setLogin("tok-1", kUser, kWorkspaces);
            first.auth->selectWorkspace("w1");
        }
        install.clock.advance(elapsedMs);
        auto run = install.startLoaded();
        // The expired token is still loaded; the lifetime is checked by isAuthenticated, not at
        // load.
        QCOMPARE(run.auth->token(), QString("tok-1"));
        // The spy is made after loading, so it counts only the sign-out caused by the check below.
        QSignalSpy newChat(run.auth.get(), &AuthStore::newChatEnabledRequested);
        QCOMPARE(run.auth->isAuthenticated(), valid);
        QCOMPARE(run.auth->signedIn(), valid);
        if (!valid) {
            QVERIFY(!run.auth->hasUser());
            QVERIFY(run.auth->workspaces().isEmpty());
            QVERIFY(run.auth->currentWorkspaceId().isEmpty());
            QCOMPARE(newChat.count(), 1);
            QCOMPARE(newChat.at(0).at(0).toBool(), false);
            // The sign-out is persisted: the next start is signed out too.
            auto next = install.startLoaded();
            QVERIFY(!next.auth->signedIn());
        }
    }

    void persistenceRoundTrip_data() {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("desktop host: file and key-value copy") << true;
        QTest::newRow("no host: key-value copy only") << false;
    }
    void persistenceRoundTrip() {
        QFETCH(bool, withFile);
        Install install;
        install.withFile = withFile;
        // FakeClock does not move by itself, so this equals the time of the setLogin below.
        const qint64 loginAt = install.clock.nowMs();
        {
            auto first = install.startLoaded();
            first.auth->setLogin("secret-token-xyz", kUser, kWorkspaces);
            first.auth->selectWorkspace("w2");
        }
        // One hour on, well inside the lifetime.
        install.clock.advance(kHourMs);
        auto run = install.startLoaded();
        QCOMPARE(run.auth->token(), QString("secret-token-xyz"));
        QCOMPARE(run.auth->user(), kUser);
        QCOMPARE(run.auth->workspaces(), kWorkspaces);
        QCOMPARE(run.auth->currentWorkspaceId(), QString("w2"));
        QCOMPARE(run.auth->loginAt(), std::optional<qint64>(loginAt));
        QVERIFY(run.auth->isAuthenticated());

        // The token lives in the keychain only.
        QCOMPARE(QFile::exists(install.authPath()), withFile);
        QVERIFY(!readFile(install.kvPath()).contains("secret-token-xyz"));
        if (withFile) {
            const QByteArray file = readFile(install.authPath());
            QVERIFY(!file.contains("secret-token-xyz"));
            // Same document in both copies, in the {state, version: 0} envelope.
            const QJsonObject doc = QJsonDocument::fromJson(file).object();
            QCOMPARE(doc.value("version"), QJsonValue(0));
            QCOMPARE(doc.value("state").toObject().value("currentWorkspaceId"), QJsonValue("w2"));
            // The key-value copy is kept under "tarnel-auth", byte for byte the same as the file.
            QCOMPARE(run.kv->item("tarnel-auth").toUtf8(), file);
        }
    }

    void readForms_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("inFile");
        // The state has no token; it has to come from the keychain entry written before the start.
        const QByteArray state =
            R"({"user":{"id":"u1","name":"演示用户"},"workspaces":[{"id":"w1","name":"一"}],)"
            R"("currentWorkspaceId":"w1","loginAt":1700000000000})";
        QTest::newRow("envelope in file") << QByteArray(R"({"state":)" + state + R"(,"version":0})")
                                          << true;
        QTest::newRow("top level in file") << state << true;
        QTest::newRow("envelope in key-value copy")
            << QByteArray(R"({"state":)" + state + R"(,"version":0})") << false;
        QTest::newRow("top level in key-value copy") << state << false;
    }
    void readForms() {
        QFETCH(QByteArray, document);
        QFETCH(bool, inFile);
        Install install;
        // Only the keychain holds the token, so the check on token() shows it is joined with state
        // read from either copy.
        install.secrets.write(AuthStore::kTokenSecret, "kc-token");
        {
            // writeFile does not create folders, so data/ is made first.
            QDir().mkpath(install.dir.filePath("data"));
            // The store goes out of scope before startLoaded opens another one at the same path.
            KeyValueStore kv(install.kvPath());
            if (inFile)
                writeFile(install.authPath(), document);
            else
                kv.setItem("tarnel-auth", QString::fromUtf8(document));
        }
        auto run = install.startLoaded();
        QCOMPARE(run.auth->token(), QString("kc-token"));
        QCOMPARE(run.auth->user().value("name").toString(), QString("演示用户"));
        QCOMPARE(run.auth->workspaces().size(), 1);
        QCOMPARE(run.auth->currentWorkspaceId(), QString("w1"));
        QCOMPARE(run.auth->loginAt(), std::optional<qint64>(1700000000000));
    }

    // An older install kept the token in the file: it is accepted and moved to the keychain.
    void clearTextTokenMovesToKeychain() {
        Install install;
        QDir().mkpath(install.dir.filePath("data"));
        // An older document with the token inside the state, written to both the file and the
        // key-value copy.
        const QByteArray doc = R"({"state":{"token":"legacy-token-42","user":{"id":"u1"},)"
                               R"("workspaces":[],"currentWorkspaceId":null,"loginAt":1700000000000},)"
                               R"("version":0})";
        writeFile(install.authPath(), doc);
        {
            KeyValueStore kv(install.kvPath());
            kv.setItem("tarnel-auth", QString::fromUtf8(doc));
        }
        {
            // The run ends with this block, so the files are read after it has finished writing.
            auto run = install.startLoaded();
            QCOMPARE(run.auth->token(), QString("legacy-token-42"));
            QVERIFY(run.auth->isAuthenticated());
        }
        // After loading, neither copy keeps the token in clear text.
        QVERIFY(!readFile(install.authPath()).contains("legacy-token-42"));
        QVERIFY(!readFile(install.kvPath()).contains("legacy-token-42"));
        auto next = install.startLoaded();
        // The next start finds the token, now coming from the keychain.
        QCOMPARE(next.auth->token(), QString("legacy-token-42"));
    }

    void storageCopies_data() {
        QTest::addColumn<bool>("removeKv");
        QTest::addColumn<bool>("removeFile");
        QTest::addColumn<bool>("restored");
        // A session survives if either copy remains; with both gone nothing is restored.
        QTest::newRow("key-value copy removed: from the file") << true << false << true;
        QTest::newRow("file removed: from the key-value copy") << false << true << true;
        QTest::newRow("both removed") << true << true << false;
    }
    void storageCopies() {
        QFETCH(bool, removeKv);
        QFETCH(bool, removeFile);
        QFETCH(bool, restored);
        Install install;
        {
            auto first = install.startLoaded();
            first.auth->setLogin("tok", kUser, kWorkspaces);
            first.auth->selectWorkspace("w3");
            // Removed within the same run, after setLogin has written both copies.
            if (removeKv) first.kv->removeItem("tarnel-auth");
        }
        if (removeFile) QVERIFY(QFile::remove(install.authPath()));
        auto run = install.startLoaded();
        QCOMPARE(run.auth->signedIn(), restored);
        QCOMPARE(run.auth->currentWorkspaceId(), restored ? QString("w3") : QString());
    }

    // The session file cannot be written (here: a folder stands in its place): the key-value
    // copy is still written and the next start restores from it.
    void fileWriteFailureKeepsKeyValueCopy() {
        Install install;
        // Making a folder at the file's path stops the file from being written.
        QVERIFY(QDir().mkpath(install.authPath()));
        {
            auto first = install.startLoaded();
            // The expected warning is also required: the case fails if it is not logged.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[auth-storage\\] failed to write.*"));
            first.auth->setLogin("tok-kv", kUser, kWorkspaces);
        }
        auto run = install.startLoaded();
        QCOMPARE(run.auth->token(), QString("tok-kv"));
        QCOMPARE(run.auth->workspaces(), kWorkspaces);
    }

    void corruptDocumentIsAbsent_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("not JSON") << QByteArray("{\"state\": {\"token\": \"t\"");
        // The explicit length keeps the bytes after the embedded NUL, which a plain C-string
        // constructor would drop.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
        QTest::newRow("array") << QByteArray("[1,2,3]");
        QTest::newRow("mistyped members")
            << QByteArray(R"({"state":{"user":"x","workspaces":{"id":1},"currentWorkspaceId":5,)"
                          R"("loginAt":"yesterday"},"version":0})");
    }
    void corruptDocumentIsAbsent() {
        QFETCH(QByteArray, text);
        Install install;
        // A valid keychain token beside a damaged document; the session members must still read as
        // absent.
        install.secrets.write(AuthStore::kTokenSecret, "kc-token");
        QDir().mkpath(install.dir.filePath("data"));
        writeFile(install.authPath(), text);
        auto run = install.startLoaded();
        QVERIFY(run.auth->loaded());
        QVERIFY(!run.auth->hasUser());
        QVERIFY(run.auth->workspaces().isEmpty());
        QVERIFY(run.auth->currentWorkspaceId().isEmpty());
        QVERIFY(!run.auth->loginAt());
        // A later sign-in replaces the damaged file with a sound one.
        run.auth->setLogin("new", kUser, kWorkspaces);
        // parseSession succeeds on the newly written file, so the damaged content was replaced.
        QVERIFY(AuthStore::parseSession(QString::fromUtf8(readFile(install.authPath()))));
    }

    void logoutTwice() {
        Install install;
        auto run = install.startLoaded();
        run.auth->setLogin("tok", kUser, kWorkspaces);
        run.auth->selectWorkspace("w1");
        // The kicked reason survives the sign-out, as the checks below show.
        run.auth->setKickedReason("账号在其他设备登录，已自动下线");
        QSignalSpy newChat(run.auth.get(), &AuthStore::newChatEnabledRequested);
        QSignalSpy loggingOut(run.auth.get(), &AuthStore::loggingOut);
        run.auth->logout();
        const QString afterFirst = run.auth->persistedJson();
        run.auth->logout();
        // A second logout writes the same document again, and the spies show it raises no second
        // signals.
        QCOMPARE(run.auth->persistedJson(), afterFirst);
        QVERIFY(!run.auth->signedIn());
        QVERIFY(!run.auth->hasUser());
        QVERIFY(run.auth->workspaces().isEmpty());
        QVERIFY(run.auth->currentWorkspaceId().isEmpty());
        QVERIFY(!run.auth->loginAt());
        QCOMPARE(run.auth->kickedReason(), QString("账号在其他设备登录，已自动下线"));
        QCOMPARE(newChat.count(), 1);
        QCOMPARE(newChat.at(0).at(0).toBool(), false);
        QCOMPARE(loggingOut.count(), 1);
        auto next = install.startLoaded();
        QVERIFY(!next.auth->signedIn());
    }

    void removeWorkspace_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("expected");
        // Removing the current workspace moves to the first one left; removing another keeps the
        // current one.
        QTest::newRow("current removed: first remaining") << "w2" << "w2" << "w1";
        QTest::newRow("first and current removed") << "w1" << "w1" << "w2";
        QTest::newRow("other removed: current stays") << "w3" << "w1" << "w3";
    }
    void removeWorkspace() {
        QFETCH(QString, current);
        QFETCH(QString, removed);
        QFETCH(QString, expected);
        Install install;
        auto run = install.startLoaded();
        run.auth->setLogin("tok", kUser, kWorkspaces);
        run.auth->selectWorkspace(current);
        run.auth->removeWorkspace(removed);
        QCOMPARE(run.auth->workspaces().size(), 2);
        QCOMPARE(run.auth->currentWorkspaceId(), expected);
        // A new start sees the same choice, so it was persisted.
        auto next = install.startLoaded();
        QCOMPARE(next.auth->currentWorkspaceId(), expected);
    }

    void removeLastWorkspace() {
        Install install;
        auto run = install.startLoaded();
        run.auth->setLogin("tok", kUser, QJsonArray{QJsonObject{{"id", "only"}}});
        run.auth->selectWorkspace("only");
        run.auth->removeWorkspace("only");
        // With no workspace left the current id is empty rather than dangling.
        QVERIFY(run.auth->currentWorkspaceId().isEmpty());
        QVERIFY(run.auth->workspaces().isEmpty());
    }

    // The start-up recovery (token missing after loading, present in storage) signs in again and
    // restarts the 48-hour lifetime.
    void recoverRestartsLifetime() {
        Install install;
        {
            auto first = install.startLoaded();
            first.auth->setLogin("tok-r", kUser, kWorkspaces);
            first.auth->selectWorkspace("w2");
        }
        install.clock.advance(47 * kHourMs);
        // Not loaded, so the store holds no token; recoverFromStorage must read it from storage.
        auto run = install.start();  // not loaded: the store holds no token
        QSignalSpy loggedIn(run.auth.get(), &AuthStore::loggedIn);
        bool recovered = false;
        bool called = false;
        run.auth->recoverFromStorage([&](bool ok) {
            called = true;
            recovered = ok;
        });
        QTRY_VERIFY(called);
        QVERIFY(recovered);
        QCOMPARE(loggedIn.count(), 1);
        QCOMPARE(run.auth->token(), QString("tok-r"));
        QCOMPARE(run.auth->currentWorkspaceId(), QString("w2"));
        // loginAt is reset to the recovery time, 47 hours in, not kept from the first sign-in.
        QCOMPARE(run.auth->loginAt(), std::optional<qint64>(install.clock.nowMs()));
        install.clock.advance(2 * kHourMs);  // 49 h after the first sign-in
        QVERIFY(run.auth->isAuthenticated());
    }

    void recoverWithoutToken() {
        // No documents and no keychain entry; recovery must report false and stay signed out.
        Install install;  // nothing stored at all
        auto run = install.start();
        bool called = false;
        bool recovered = true;
        run.auth->recoverFromStorage([&](bool ok) {
            called = true;
            recovered = ok;
        });
        QTRY_VERIFY(called);
        QVERIFY(!recovered);
        QVERIFY(!run.auth->signedIn());
    }

    // A sign-out lasts even when its keychain removal did not happen: the signed-out file wins
    // at the next start (nothing restored, not even by the recovery step), and the left-over
    // token is removed then.
    void signOutLastsOverAStaleKeychain() {
        Install install;
        {
            auto first = install.startLoaded();
            first.auth->setLogin("tok-old", kUser, kWorkspaces);
            first.auth->logout();
        }
        // Puts the old token back as if its keychain removal had been lost.
        install.secrets.write(AuthStore::kTokenSecret, "tok-old");  // the removal was lost
        auto run = install.startLoaded();
        QVERIFY(!run.auth->signedIn());
        bool called = false;
        bool recovered = true;
        run.auth->recoverFromStorage([&](bool ok) {
            called = true;
            recovered = ok;
        });
        QTRY_VERIFY(called);
        QVERIFY(!recovered);
        QVERIFY(!run.auth->signedIn());
        QVERIFY(run.auth->token().isEmpty());
        // The sentinel tells "callback not yet run" apart from a keychain read that found nothing.
        std::optional<QString> left = QStringLiteral("unread");
        // The read finishes later, so QTRY waits until the callback has replaced the sentinel.
        install.secrets.read(AuthStore::kTokenSecret, nullptr, [&](std::optional<QString> v) { left = v; });
        QTRY_COMPARE(left, std::nullopt);
    }

    // Without a keychain entry (no keychain at the last run) the user signs in again; the stored
    // members do not make a half session.
    void tokenMissingFromKeychain() {
        Install install;
        {
            auto first = install.startLoaded();
            first.auth->setLogin("tok", kUser, kWorkspaces);
        }
        // Removes the token while the stored user and workspaces stay.
        install.secrets.remove(AuthStore::kTokenSecret);
        auto run = install.startLoaded();
        QVERIFY(!run.auth->signedIn());
        QVERIFY(!run.auth->isAuthenticated());
    }

    // ---- PasswordScrambler ---------------------------------------------------------------

    // The stored form is fixed: UTF-8 XOR key byte (i mod key length), Base64.
    void scramblerFormat() {
        const PasswordScrambler s("ab");
        // With key "ab": 'a'^'a'=0x00, 'b'^'b'=0x00, 'c'^'a'=0x02, and Base64 of 00 00 02 is
        // "AAAC".
        QCOMPARE(s.scramble("abc"), QString("AAAC"));
        QCOMPARE(s.unscramble("AAAC"), std::optional<QString>("abc"));
    }

    void scramblerRoundTrip_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("ascii") << "Passw0rd!";
        QTest::newRow("longer than the key") << "0123456789abcdefghijklmnopqrstuvwxyz-0123456789";
        QTest::newRow("non-ascii") << QString::fromUtf8("密码Pässwörd🙂");
        // A password equal to the key makes every XORed byte zero, an edge for any code that stops
        // at zero bytes.
        QTest::newRow("key bytes themselves") << "Lmv#2026!desk^key*ab9Qz";
    }
    void scramblerRoundTrip() {
        QFETCH(QString, password);
        const PasswordScrambler s("Lmv#2026!desk^key*ab9Qz");
        const QString scrambled = s.scramble(password);
        // The scrambled text must not show the password itself.
        QVERIFY(!scrambled.contains(password));
        QCOMPARE(s.unscramble(scrambled), std::optional<QString>(password));
    }

    void scramblerBadInput_data() {
        QTest::addColumn<QString>("scrambled");
        // Each row is expected to make unscramble give nullopt rather than a garbled password.
        QTest::newRow("empty") << "";
        QTest::newRow("not base64") << "***not base64***";
        // Characters outside Latin-1 cannot be Base64 text.
        QTest::newRow("non-latin text") << QString::fromUtf8("密码");
        // 0xff ^ 'a' = 0x9e: a lone continuation byte, not UTF-8.
        QTest::newRow("decodes to invalid UTF-8") << QString::fromLatin1(QByteArray("\xff").toBase64());
    }
    void scramblerBadInput() {
        QFETCH(QString, scrambled);
        QCOMPARE(PasswordScrambler("ab").unscramble(scrambled), std::nullopt);
    }

    // ---- KeyValueStore -------------------------------------------------------------------

    void keyValueRoundTrip() {
        QTemporaryDir dir;
        // The nested folder does not exist yet; the store must create it on the first write.
        const QString path = dir.filePath("nested/kv.json");
        {
            KeyValueStore kv(path);
            QVERIFY(kv.setItem("a", "1"));
            QVERIFY(kv.setItem("json", R"({"x":[1,2]})"));
            QVERIFY(kv.setItem("gone", "x"));
            QVERIFY(kv.removeItem("gone"));
            // Removing a key that was never there still reports success.
            QVERIFY(kv.removeItem("never there"));
        }
        KeyValueStore kv(path);
        QCOMPARE(kv.item("a"), QString("1"));
        QCOMPARE(kv.item("json"), QString(R"({"x":[1,2]})"));
        QVERIFY(!kv.contains("gone"));
        // A missing key gives a null QString, not just an empty one.
        QVERIFY(kv.item("gone").isNull());
        // Owner-only: the document holds the session members.
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());
        // Nothing left beside the document (no temporary copies of the atomic write).
        QCOMPARE(QDir(dir.filePath("nested")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void keyValueCorruptFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray(R"({"a":"1","b":)");
        QTest::newRow("array") << QByteArray("[\"a\"]");
        QTest::newRow("empty") << QByteArray();
    }
    void keyValueCorruptFile() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("kv.json");
        writeFile(path, content);
        {
            KeyValueStore kv(path);
            // A damaged document reads as an empty store, and writing to it still works.
            QVERIFY(!kv.contains("a"));
            QVERIFY(kv.setItem("b", "2"));
        }
        KeyValueStore kv(path);
        QCOMPARE(kv.item("b"), QString("2"));
        // The damaged bytes are kept beside the store (an empty file is no damage).
        QFile bad(path + ".bad");
        QCOMPARE(bad.exists(), !content.isEmpty());
        if (!content.isEmpty()) {
            QVERIFY(bad.open(QIODevice::ReadOnly));
            QCOMPARE(bad.readAll(), content);
        }
    }

    void keyValueMemoryOnly() {
        // An empty path keeps the store in memory only; clear() still reports success.
        KeyValueStore kv{QString()};
        QVERIFY(kv.setItem("lmv-presence-reported", "1"));
        QCOMPARE(kv.item("lmv-presence-reported"), QString("1"));
        QVERIFY(kv.clear());
        QVERIFY(!kv.contains("lmv-presence-reported"));
    }
};

// No GUI is needed; a QCoreApplication event loop serves the asynchronous loads and keychain
// reads.
QTEST_GUILESS_MAIN(TestAuthStore)
#include "tst_authstore.moc"
