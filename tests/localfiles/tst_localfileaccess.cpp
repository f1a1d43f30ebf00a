// The local file tool's controller: requests inside a remembered grant answered at once, others
// shown in the dialog; agree reads, remembers the folder (the path for a listing, its parent for a
// read) and answers; reject answers "用户未授权" and remembers nothing; a second request answers
// the first; folders too wide are read once and never remembered; pictures are uploaded; signing
// out drops what runs.
#include "core/KeyValueStore.h"
#include "localfiles/LocalFileAccess.h"
#include "localfiles/LocalPaths.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumova;

namespace {

// One captured call to the send service: the response frame together with the conversation id it
// was addressed to, so tests can check both what was answered and where it went.
struct Sent {
    QJsonObject frame;
    QString convId;
};

// Each test builds its own Fixture, so grants and recordings never carry over between tests. It
// makes a temporary tree with home/docs holding a.txt, pic.png and sub, plus home/top.txt. It
// wires LocalFileAccess's services to lambdas that record sends, published pending requests and
// upload forms into the lists below.
struct Fixture {
    QTemporaryDir dir;
    QString root;
    KeyValueStore kv{QString()};
    QString user = QStringLiteral("u1");
    QList<Sent> sent;
    QList<QVariantMap> published;
    std::optional<JsonResult> uploadReply;  // nullopt: no upload service
    QList<MultipartForm> uploads;
    std::unique_ptr<LocalFileAccess> access;

    Fixture() {
        // The temporary path is resolved to its canonical form so that root, and the home built
        // from it, match the resolved absolute paths that grantPaths() is compared against.
        root = QFileInfo(dir.path()).canonicalFilePath();
        QDir(root).mkpath("home/docs/sub");
        QFile f(root + "/home/docs/a.txt");
        f.open(QIODevice::WriteOnly);
        f.write("alpha");
        f.close();
        QFile p(root + "/home/docs/pic.png");
        p.open(QIODevice::WriteOnly);
        p.write("PNG");
        p.close();
        QFile h(root + "/home/top.txt");
        h.open(QIODevice::WriteOnly);
        h.write("top");
        h.close();
        LocalFileAccess::Services s;
        s.store = &kv;
        // The lambda reads user at call time rather than copying it, so a test could change the
        // user after construction.
        s.userId = [this] { return user; };
        s.send = [this](const QJsonObject& frame, const QString& convId) { sent.append({frame, convId}); };
        // The fake upload answers synchronously, with uploadReply or an empty JSON object when
        // none is set. It ignores the context object.
        s.upload = [this](const MultipartForm& form, QObject*, ApiClient::Callback done) {
            uploads.append(form);
            done(uploadReply.value_or(JsonResult(QJsonValue(QJsonObject()))));
        };
        s.publishPending = [this](const QVariantMap& r) { published.append(r); };
        // Request paths starting with "~" are taken relative to this home, as the "~/docs" rows
        // and the home tests show.
        s.home = root + "/home";
        access = std::make_unique<LocalFileAccess>(std::move(s));
    }
    QString docs() const { return root + "/home/docs"; }
    // Answers arrive only once the event loop runs, so this spins it for up to 5 seconds until at
    // least n responses have been recorded.
    bool waitSent(int n) {
        return QTest::qWaitFor([&] { return sent.size() >= n; }, 5000);
    }
    // The dialog opens only after the event loop turns, so tests wait here before checking its
    // fields.
    bool waitOpen() {
        return QTest::qWaitFor([&] { return access->isOpen(); }, 5000);
    }
};

}  // namespace

class TestLocalFileAccess : public QObject {
    Q_OBJECT

private slots:
    // Dialog, agree, remembered; the next request below the folder is answered without asking.
    void agreeRemembersAndLaterRequestsPass_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");        // relative to home
        QTest::addColumn<QString>("remembered");  // relative to home
        QTest::newRow("list remembers the folder") << "list" << "docs" << "docs";
        // For a read, the remembered folder is the file's parent rather than the file itself:
        // "docs/a.txt" leaves "docs".
        QTest::newRow("read remembers the parent") << "read" << "docs/a.txt" << "docs";
    }
    void agreeRemembersAndLaterRequestsPass() {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(QString, remembered);
        Fixture f;
        // The request keeps its "~/" spelling, which path() echoes back unchanged, while
        // grantPaths() later reports the expanded absolute folder.
        f.access->handleRequest("r1", "~/" + path, kind, "c1");
        QVERIFY(f.waitOpen());
        QCOMPARE(f.access->path(), "~/" + path);
        QCOMPARE(f.access->kind(), kind);
        QVERIFY(f.access->remember());  // ticked at open
        QVERIFY(f.access->rememberable());
        // publishPending hands the request id and conversation id to the view; once the dialog
        // closes it publishes an empty map, as checked after the answer.
        QCOMPARE(f.published.last().value("id").toString(), QStringLiteral("r1"));
        QCOMPARE(f.published.last().value("convId").toString(), QStringLiteral("c1"));
        QVERIFY(f.sent.isEmpty());

        f.access->agree();
        QVERIFY(f.access->reading());
        f.access->reject();  // ignored while reading
        // dismiss returns false here because nothing is closed while a read runs.
        QVERIFY(!f.access->dismiss());
        QVERIFY(f.waitSent(1));
        QVERIFY(!f.access->isOpen());
        QVERIFY(f.published.last().isEmpty());
        QCOMPARE(f.sent[0].convId, QStringLiteral("c1"));
        QCOMPARE(f.sent[0].frame.value("id").toString(), QStringLiteral("r1"));
        QVERIFY(f.sent[0].frame.value("ok").toBool());
        QCOMPARE(f.access->grantPaths(), QStringList{f.root + "/home/" + remembered});

        // The same kind below the folder: no dialog.
        f.access->handleRequest("r2", f.docs() + (kind == u"list" ? "/sub" : "/sub/../a.txt"), kind, "c2");
        // A second answer arriving without the dialog opening shows r2 fell inside the grant. For
        // a read, "sub/../a.txt" must resolve to docs/a.txt, under the remembered parent.
        QVERIFY(f.waitSent(2));
        QVERIFY(!f.access->isOpen());
        QCOMPARE(f.sent[1].convId, QStringLiteral("c2"));
        QVERIFY(f.sent[1].frame.value("ok").toBool());
    }

    // A listing grant does not let the agent read file contents without asking.
    void listGrantKeepsItsKind() {
        Fixture f;
        // rememberGrant stores a grant directly, without a dialog, and only for the kind given.
        f.access->rememberGrant(f.docs(), "list");
        f.access->handleRequest("r1", f.docs() + "/a.txt", "read", "c1");
        QVERIFY(f.waitOpen());
        QVERIFY(f.sent.isEmpty());
    }

    void rejectAnswersAndRemembersNothing() {
        Fixture f;
        f.access->handleRequest("r1", f.docs(), "list", "c1");
        QVERIFY(f.waitOpen());
        // dismiss returns true when it closed an open dialog, and answers the same way reject
        // does.
        QVERIFY(f.access->dismiss());  // the dimmed background
        QCOMPARE(f.sent.size(), 1);
        // The whole rejection frame is compared, so any extra key would fail the test.
        QCOMPARE(f.sent[0].frame, (QJsonObject{{"type", "local_read_response"}, {"id", "r1"}, {"ok", false},
                                               {"error", "用户未授权"}}));
        QVERIFY(!f.access->isOpen());
        QVERIFY(f.access->grantPaths().isEmpty());
    }

    void uncheckedBoxRemembersNothing() {
        Fixture f;
        f.access->handleRequest("r1", f.docs(), "list", "c1");
        QVERIFY(f.waitOpen());
        // Opening ticks the box, so it must be cleared explicitly before agreeing.
        f.access->setRemember(false);
        f.access->agree();
        QVERIFY(f.waitSent(1));
        QVERIFY(f.sent[0].frame.value("ok").toBool());
        QVERIFY(f.access->grantPaths().isEmpty());
    }

    void failedReadRemembersNothing() {
        Fixture f;
        // none.txt does not exist in the fixture tree.
        f.access->handleRequest("r1", f.docs() + "/none.txt", "read", "c1");
        QVERIFY(f.waitOpen());
        QVERIFY(f.access->rememberable());  // judged by its spelling until it is read
        f.access->agree();
        QVERIFY(f.waitSent(1));
        QVERIFY(!f.sent[0].frame.value("ok").toBool());
        QVERIFY(f.sent[0].frame.value("error").toString().startsWith("无法访问路径"));
        QVERIFY(f.access->grantPaths().isEmpty());
    }

    // The home folder (and a file directly in it, whose parent is home) is read once only.
    void homeIsNeverRemembered_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("kind");
        // Three rows cover home itself, a file whose parent is home, and the filesystem root. Each
        // is answered successfully but left out of the grants.
        QTest::newRow("home listed") << "~" << "list";
        QTest::newRow("file in home") << "~/top.txt" << "read";
        QTest::newRow("root listed") << "/" << "list";
    }
    void homeIsNeverRemembered() {
        QFETCH(QString, path);
        QFETCH(QString, kind);
        Fixture f;
        f.access->handleRequest("r1", path, kind, "c1");
        QVERIFY(f.waitOpen());
        // rememberable() is already false before agreeing, so the dialog can tell the user up
        // front.
        QVERIFY(!f.access->rememberable());
        f.access->agree();
        QVERIFY(f.waitSent(1));
        QVERIFY(f.sent[0].frame.value("ok").toBool());
        QVERIFY(f.access->grantPaths().isEmpty());
    }

    // A second request while the dialog shows the first answers the first as not authorised.
    void secondRequestAnswersTheFirst() {
        Fixture f;
        f.access->handleRequest("r1", f.docs(), "list", "c1");
        QVERIFY(f.waitOpen());
        f.access->handleRequest("r2", f.docs() + "/a.txt", "read", "c2");
        // The dialog stays open across the swap, so the wait is on kind() changing to the second
        // request's kind rather than on isOpen().
        QVERIFY(QTest::qWaitFor([&] { return f.access->kind() == u"read"; }, 5000));
        QCOMPARE(f.sent.size(), 1);
        QCOMPARE(f.sent[0].frame.value("id").toString(), QStringLiteral("r1"));
        QCOMPARE(f.sent[0].frame.value("error").toString(), QStringLiteral("用户未授权"));
        QCOMPARE(f.sent[0].convId, QStringLiteral("c1"));
        f.access->agree();
        QVERIFY(f.waitSent(2));
        // Agreeing now answers r2, the file read, with a.txt's contents.
        QCOMPARE(f.sent[1].frame.value("content").toString(), QStringLiteral("alpha"));
    }

    void picturesAreUploaded_data() {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("error");
        // The three rows cover a reply with url at top level, one nested under data, and one with
        // neither, which gives the error string and an empty url.
        QTest::newRow("url") << QJsonValue(QJsonObject{{"url", "http://s/u/1.png"}}) << "http://s/u/1.png" << "";
        QTest::newRow("data.url") << QJsonValue(QJsonObject{{"data", QJsonObject{{"url", "http://s/2"}}}}) << "http://s/2" << "";
        QTest::newRow("no url") << QJsonValue(QJsonObject{{"ok", true}}) << "" << "上传失败";
    }
    void picturesAreUploaded() {
        QFETCH(QJsonValue, reply);
        QFETCH(QString, url);
        QFETCH(QString, error);
        Fixture f;
        // The reply must be set before the request because the fake upload answers at once.
        f.uploadReply = JsonResult(reply);
        // The grant is stored ahead of time so the picture read runs without a dialog.
        f.access->rememberGrant(f.docs(), "read");
        f.access->handleRequest("r1", f.docs() + "/pic.png", "read", "c1");
        QVERIFY(f.waitSent(1));
        QCOMPARE(f.uploads.size(), 1);
        // value(0) yields a default FormPart when no parts were sent, so a missing part shows up
        // as failed comparisons instead of a crash.
        const FormPart part = f.uploads[0].parts.value(0);
        QCOMPARE(part.name, QStringLiteral("file"));
        QCOMPARE(part.fileName, QStringLiteral("pic.png"));
        QCOMPARE(part.contentType, QStringLiteral("image/png"));
        QCOMPARE(part.data, QByteArray("PNG"));
        QCOMPARE(f.sent[0].frame.value("url").toString(), url);
        QCOMPARE(f.sent[0].frame.value("error").toString(), error);
    }

    void uploadFailureGivesItsMessage() {
        Fixture f;
        // The service error's message is passed through unchanged as the response's error.
        f.uploadReply = JsonResult(ApiError{413, QStringLiteral("文件过大"), ApiError::Kind::Service});
        f.access->rememberGrant(f.docs(), "read");
        f.access->handleRequest("r1", f.docs() + "/pic.png", "read", "c1");
        QVERIFY(f.waitSent(1));
        QCOMPARE(f.sent[0].frame.value("error").toString(), QStringLiteral("文件过大"));
    }

    // Signing out closes the dialog without an answer and drops a read that runs.
    void cancelAllDropsWork() {
        Fixture f;
        f.access->handleRequest("r1", f.docs(), "list", "c1");
        QVERIFY(f.waitOpen());
        f.access->agree();
        // The cancel comes right after agree, while the read is still under way.
        f.access->cancelAll();
        QVERIFY(!f.access->isOpen());
        QVERIFY(!f.access->reading());
        // Waiting lets any queued work run, proving that no late answer or grant follows the
        // cancel.
        QTest::qWait(100);
        QVERIFY(f.sent.isEmpty());
        QVERIFY(f.access->grantPaths().isEmpty());
    }

    // scopeTextFor returns the fixed scope sentence the dialog shows for each kind.
    void scopeTexts() {
        QCOMPARE(LocalFileAccess::scopeTextFor("list"), QStringLiteral("仅上方路径（列出文件清单，不读写内容）。"));
        QCOMPARE(LocalFileAccess::scopeTextFor("read"),
                 QStringLiteral("仅上方路径的内容；文本直接读取，docx/pdf/xlsx/pptx 在本机解析为文本，图片会上传换取 URL 供助手识别。"));
    }
};

// The tests run without a GUI application object, while the event loop that qWaitFor drives is
// still available.
QTEST_GUILESS_MAIN(TestLocalFileAccess)
#include "tst_localfileaccess.moc"
