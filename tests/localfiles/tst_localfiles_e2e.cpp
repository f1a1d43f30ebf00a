// The whole loop in the real window: a signed-in user asks the scripted agent about local files,
// the authorisation dialog opens over the chat page, agreeing answers the listing and then the
// file's text, and the reply quotes the file. Asked again, the agent gets both answers without a
// dialog. With LUMOVA_SCREENSHOT_DIR set, the dialog is saved as it appears in the window.
#include "SceneSupport.h"
#include "ServiceProcess.h"
#include "app/CompositionRoot.h"
#include "app/QmlPlugins.h"
#include "chat/conversations/ConversationStore.h"
#include "host/HostApplication.h"
#include "localfiles/LocalFileAccess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumova;
using lumova::test::ServiceProcess;

class TestLocalFilesEndToEnd : public QObject {
    Q_OBJECT

    QQuickItem* find(QQuickView* view, const char* name) {
        return lumova::test::findItem(view->contentItem(), QString::fromLatin1(name));
    }
    bool shown(QQuickView* view, const char* name) {
        QQuickItem* item = find(view, name);
        return item && item->isVisible();
    }
    void send(QQuickView* view, const QString& text) {
        lumova::test::clickItem(view, find(view, "newTaskButton"));
        QQuickItem* input = find(view, "composerInput");
        QVERIFY(input);
        lumova::test::clickItem(view, input);
        QTRY_VERIFY(input->hasActiveFocus());
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(view, Qt::Key_Return);
    }
    static bool replyDone(ConversationStore* store) {
        const Conversation* c = store->currentConversation();
        if (!c || c->messages.size() < 2) return false;
        const ChatMessage& last = c->messages.constLast();
        return last.role == u"assistant" && !last.isStreaming && !last.content.isEmpty();
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void askAgreeAndRemember() {
        const QString folder = QDir::home().filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(folder + "/草稿"));
        QFile file(folder + "/说明.md");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# 本机说明\n这份文件在用户自己的电脑上。\n");
        file.close();

        ServiceProcess service({"--agent-speed", "0", "--local-demo-dir", "~/Documents"});
        QVERIFY(service.start());
        // Signed in already: the session document as a previous run left it.
        const QJsonObject login = service.signInDemoSession();
        QVERIFY(!login.value("token").toString().isEmpty());
        QTemporaryDir data;
        {
            QJsonObject state{{"token", login.value("token")},
                              {"user", login.value("user")},
                              {"workspaces", login.value("workspaces")},
                              {"currentWorkspaceId", "ws_research"},
                              {"loginAt", double(QDateTime::currentMSecsSinceEpoch())}};
            QFile auth(data.filePath("auth.json"));
            QVERIFY(auth.open(QIODevice::WriteOnly));
            auth.write(QJsonDocument(QJsonObject{{"state", state}, {"version", 0}}).toJson());
        }
        StartupOptions options;
        options.endpoints = {service.baseUrl(), service.realtimeUrl()};
        options.dataDir = data.path();
        CompositionRoot root(static_cast<HostApplication*>(QCoreApplication::instance()), options);
        root.start();
        QQuickView* view = root.view();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QTRY_VERIFY_WITH_TIMEOUT(find(view, "chatPage"), 10000);
        auto* store = ConversationStore::instance();
        QTRY_VERIFY(store && store->loaded());
        auto* access = LocalFileAccess::instance();
        QVERIFY(access);

        send(view, QStringLiteral("帮我看看本地的文件"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "localReadDialog"), 15000);
        QCOMPARE(find(view, "localReadPath")->property("text").toString(), QStringLiteral("~/Documents"));
        const QString shots = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR");
        if (!shots.isEmpty()) view->grabWindow().save(QDir(shots).filePath("e2e-local-read-list.png"));
        lumova::test::clickItem(view, find(view, "localReadAgree"));
        // The listing went back; the agent asks for a file of it next.
        QTRY_VERIFY_WITH_TIMEOUT(shown(view, "localReadDialog") && access->kind() == u"read", 15000);
        QCOMPARE(access->path(), QStringLiteral("~/Documents/说明.md"));
        if (!shots.isEmpty()) view->grabWindow().save(QDir(shots).filePath("e2e-local-read-file.png"));
        lumova::test::clickItem(view, find(view, "localReadAgree"));
        QTRY_VERIFY_WITH_TIMEOUT(replyDone(store), 15000);
        QVERIFY(!shown(view, "localReadDialog"));
        QVERIFY(store->currentConversation()->messages.constLast().content.contains(
            QStringLiteral("这份文件在用户自己的电脑上。")));
        QCOMPARE(access->grantPaths().size(), 1);  // Documents, for listing and reading

        // Asked again: answered from the remembered grant, no dialog.
        send(view, QStringLiteral("再看一次本地文件"));
        QTRY_VERIFY_WITH_TIMEOUT(replyDone(store) && store->currentConversation()->messages.constFirst().content ==
                                                           QStringLiteral("再看一次本地文件"),
                                 15000);
        QVERIFY(!shown(view, "localReadDialog"));
        QVERIFY(store->currentConversation()->messages.constLast().content.contains(
            QStringLiteral("这份文件在用户自己的电脑上。")));
        if (!shots.isEmpty()) view->grabWindow().save(QDir(shots).filePath("e2e-local-read-done.png"));
    }
};

int main(int argc, char** argv) {
    // The agent reads from the user's home folder: give the run a home of its own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    QCoreApplication::setApplicationName(QStringLiteral("Lumova"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    HostApplication app(argc, argv);
    TestLocalFilesEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localfiles_e2e.moc"
