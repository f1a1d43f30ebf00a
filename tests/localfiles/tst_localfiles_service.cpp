// The local-files turn of lumova-service's scripted agent through the real realtime channel: the
// agent asks to list a folder, the user agrees in the dialog, the agent asks to read a file of
// the listing, the user agrees again, and the answer quotes the file. The same turn again runs
// without a dialog: both grants were remembered.
#include "ClientFixture.h"
#include "FakeNetworkStatus.h"
#include "ServiceProcess.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/turn/ChannelWiring.h"
#include "chat/turn/FrameDispatcher.h"
#include "core/BuildConfig.h"
#include "core/RealtimeChannel.h"
#include "localfiles/LocalFileAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumova;
using lumova::test::FakeNetworkStatus;
using lumova::test::ServiceClientBase;
using lumova::test::ServiceProcess;

// Both test functions share one running service and one fixture home set up in initTestCase, and
// each builds its own Client against them, so the dialog, grants and recorded responses start anew
// per test.
class TestLocalFilesService : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Canonical path of the fixture's Documents folder, compared with the grant list, which holds
    // the folder as LocalFileAccess records it; a non-canonical temp path, for example one behind
    // a symbolic link, would not compare equal.
    QString m_folder;
    // Started once with "--local-demo-dir ~/Documents", so the scripted agent names that folder;
    // the client resolves the tilde against the fixture home it is given.
    std::unique_ptr<ServiceProcess> m_service;
    QJsonObject m_login;

    // Wires the pieces the application wires: ConversationStore, RealtimeChannel, ChannelWiring,
    // FrameDispatcher and LocalFileAccess. Local read requests reach the dispatcher as frames and
    // are handed to access, and every answer access sends is recorded and then sent on the
    // channel.
    struct Client : ServiceClientBase {
        FakeNetworkStatus networkStatus{true};
        std::unique_ptr<ConversationStore> store;
        std::unique_ptr<RealtimeChannel> channel;
        std::unique_ptr<ChannelWiring> wiring;
        std::unique_ptr<FrameDispatcher> dispatcher;
        std::unique_ptr<LocalFileAccess> access;
        // Every frame LocalFileAccess sent, in order; a local-files turn adds two, the listing and
        // the file.
        QList<QJsonObject> responses;
        // Counts turnEnded signals; tests wait on it rising past the number of turns already seen.
        int turnEnded = 0;
        QString reply;
        // Numbers each send, so placeholders are "waiting-1", "waiting-2", and the turnEnded
        // handler reads the reply of the latest turn only.
        int seq = 0;

        Client(ServiceProcess& service, const QJsonObject& login, const QString& home) {
            connectTo(service.baseUrl(), service.realtimeUrl());
            signIn(login);
            // The first workspace of the sign-in answer becomes current; send() marks active turns
            // under its id.
            auth.selectWorkspace(auth.workspaces().first().toObject().value("id").toString());
            store = std::make_unique<ConversationStore>(requestThrough(api.get()), &auth, &kv, &clock);
            channel = std::make_unique<RealtimeChannel>(
                RealtimeConfig{service.realtimeUrl(), QStringLiteral(LUMOVA_REALTIME_CLIENT_TOKEN), QStringLiteral("linux")},
                &auth, &kv, &clock, &networkStatus);
            wiring = std::make_unique<ChannelWiring>(channel.get(), store.get(), &auth);
            FrameDispatcher::Services s;
            s.store = store.get();
            s.clock = &clock;
            s.send = [this](const QJsonObject& f, const QString& c) { channel->send(f, c); };
            dispatcher = std::make_unique<FrameDispatcher>(s);
            LocalFileAccess::Services files;
            files.store = &kv;
            // Grants are kept per user id, so the signed-in user's id decides which remembered
            // grants apply.
            files.userId = [this] { return auth.user().value("id").toVariant().toString(); };
            files.send = [this](const QJsonObject& frame, const QString& convId) {
                responses.append(frame);
                // The frame goes out under the id the store resolves for convId, not necessarily
                // the id the request carried.
                channel->send(frame, store->resolveConversationId(convId));
            };
            // The home the tilde in "~/Documents" resolves to, here the fixture directory instead
            // of the real home.
            files.home = home;
            access = std::make_unique<LocalFileAccess>(std::move(files));
            dispatcher->setLocalReadHandler([this](const LocalReadRequest& r) {
                access->handleRequest(r.id, r.path, r.kind, r.convId);
                return true;
            });
            QObject::connect(channel.get(), &RealtimeChannel::frameReceived, dispatcher.get(),
                             &FrameDispatcher::handleFrame);
            QObject::connect(dispatcher.get(), &FrameDispatcher::turnEnded, [this] {
                ++turnEnded;
                // If no placeholder of the current turn exists, reply keeps its previous value.
                if (const ChatMessage* m = store->message(QStringLiteral("waiting-%1").arg(seq))) reply = m->content;
            });
        }

        // Each call opens a new conversation with a pending placeholder marked as its streaming
        // message and as an active turn before the chat frame goes out; the reply text is later
        // read from that placeholder.
        QString send(const QString& text) {
            ++seq;
            const QString conv = store->createConversation();
            const qint64 now = clock.nowMs();
            ChatMessage waiting = ConversationStore::placeholder(QStringLiteral("waiting-%1").arg(seq), conv, now);
            waiting.status = QStringLiteral("pending");
            store->addMessage(waiting);
            store->streaming().set(conv, waiting.id);
            store->activeTurns().mark(conv, auth.currentWorkspaceId());
            channel->send(QJsonObject{{"type", "chat"}, {"content", text}, {"images", QJsonArray()}}, conv);
            return conv;
        }
        // Waits up to 15 s for the dialog; if it asks for another kind it returns false without
        // answering, leaving the dialog open, else it agrees and waits up to 15 s for the dialog
        // to close.
        bool agreeNext(const QString& kind) {
            if (!QTest::qWaitFor([&] { return access->isOpen(); }, 15000)) return false;
            if (access->kind() != kind) return false;
            access->agree();
            return QTest::qWaitFor([&] { return !access->isOpen(); }, 15000);
        }
    };

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Canonical, so the home given to each Client matches m_folder character for character.
        const QString home = QFileInfo(m_dir.path()).canonicalFilePath();
        m_folder = home + "/Documents";
        // The fixture holds exactly two entries, the folder "sub" and "readme.md", which the
        // listing checks count.
        QVERIFY(QDir().mkpath(m_folder + "/sub"));
        QFile f(m_folder + "/readme.md");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# 本地说明\n这是一份本机文件。\n");
        f.close();
        m_service = std::make_unique<ServiceProcess>(
            QStringList{"--agent-speed", "0", "--local-demo-dir", "~/Documents"});
        QVERIFY(m_service->start());
        m_login = m_service->signInDemoSession();
        QVERIFY(!m_login.value("token").toString().isEmpty());
    }

    void listThenReadThroughTheDialog() {
        Client c(*m_service, m_login, QFileInfo(m_dir.path()).canonicalFilePath());
        c.send(QStringLiteral("看看我本地的文件"));
        QVERIFY(c.agreeNext("list"));
        // Agreeing to a listing remembers the listed folder itself.
        QCOMPARE(c.access->grantPaths(), QStringList{m_folder});
        QVERIFY(c.agreeNext("read"));  // a listing grant does not cover reading
        QVERIFY(QTest::qWaitFor([&] { return c.turnEnded > 0; }, 15000));
        QCOMPARE(c.responses.size(), 2);
        // Two entries: "sub" and "readme.md".
        QCOMPARE(c.responses[0].value("list").toArray().size(), 2);
        // The file's text comes back byte for byte, without a size note, since it is small.
        QCOMPARE(c.responses[1].value("content").toString(), QStringLiteral("# 本地说明\n这是一份本机文件。\n"));
        QVERIFY2(c.reply.contains(QStringLiteral("这是一份本机文件。")), qPrintable(c.reply));
        // The agent renders directories of the listing as "- sub/（目录）".
        QVERIFY(c.reply.contains(QStringLiteral("- sub/（目录）")));

        // Both kinds are remembered now: the next turn runs without asking.
        c.send(QStringLiteral("再看一次本地文件"));
        QVERIFY(QTest::qWaitFor([&] { return c.turnEnded > 1; }, 15000));
        QVERIFY(!c.access->isOpen());
        // Two more frames, both answered from the remembered grants: 2 + 2 = 4.
        QCOMPARE(c.responses.size(), 4);
        QVERIFY(c.reply.contains(QStringLiteral("这是一份本机文件。")));
    }

    void rejectedListEndsTheTurn() {
        Client c(*m_service, m_login, QFileInfo(m_dir.path()).canonicalFilePath());
        c.send(QStringLiteral("local files please"));
        QVERIFY(QTest::qWaitFor([&] { return c.access->isOpen(); }, 15000));
        // Rejecting the listing ends the turn; the reply quotes "用户未授权".
        c.access->reject();
        QVERIFY(QTest::qWaitFor([&] { return c.turnEnded > 0; }, 15000));
        QVERIFY2(c.reply.contains(QStringLiteral("用户未授权")), qPrintable(c.reply));
    }
};

QTEST_GUILESS_MAIN(TestLocalFilesService)
#include "tst_localfiles_service.moc"
