#include "SceneSupport.h"
#include "ServiceProcess.h"
#include "app/CompositionRoot.h"
#include "app/QmlPlugins.h"
#include "chat/conversations/ConversationStore.h"
#include "core/AuthStore.h"
#include "core/BuildConfig.h"
#include "host/HostApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumova;
using lumova::test::ServiceProcess;

// The real root QML against the local service, driven like a user: by object names, keys and
// clicks.
class TestEndToEnd : public QObject {
    Q_OBJECT

    QQuickItem* find(QQuickView* view, const char* name) {
        return lumova::test::findItem(view->contentItem(), QString::fromLatin1(name));
    }
    void click(QQuickView* view, QQuickItem* item) { lumova::test::clickItem(view, item); }
    void type(QQuickView* view, QQuickItem* labelledField, const QString& text) {
        QVERIFY(labelledField);
        auto* input = qobject_cast<QQuickItem*>(labelledField->property("field").value<QObject*>());
        QVERIFY(input);
        click(view, input);
        QTRY_VERIFY(input->hasActiveFocus());
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void signInReachesChat() {
        ServiceProcess service({QStringLiteral("--agent-speed"), QStringLiteral("0.2")});
        QVERIFY(service.start());
        QTemporaryDir data;
        StartupOptions options;
        options.endpoints = {service.baseUrl(), service.realtimeUrl()};
        options.dataDir = data.path();
        auto* app = static_cast<HostApplication*>(QCoreApplication::instance());
        CompositionRoot root(app, options);
        root.start();
        QQuickView* view = root.view();
        QVERIFY(QTest::qWaitForWindowExposed(view));

        QTRY_VERIFY(find(view, "signInPage"));
        QTRY_VERIFY(find(view, "captchaBox")->property("opacity").toDouble() > 0.9);
        type(view, find(view, "accountField"), service.demoAccount());
        type(view, find(view, "passwordField"), service.demoPassword());
        type(view, find(view, "captchaField"), ServiceProcess::fixedCaptcha());
        click(view, find(view, "signInButton"));

        QTRY_VERIFY_WITH_TIMEOUT(find(view, "workspacePicker"), 10000);
        QTRY_VERIFY(find(view, "enterButton") && find(view, "enterButton")->isEnabled());
        click(view, find(view, "workspaceCard-ws_research"));
        click(view, find(view, "enterButton"));
        QTRY_VERIFY(find(view, "chatPage"));

        // One request, end to end: a new task, a typed message and Enter; the scripted agent's
        // reply streams in and the turn ends.
        auto* store = ConversationStore::instance();
        QVERIFY(store);
        QTRY_VERIFY(store->loaded());
        click(view, find(view, "newTaskButton"));
        QQuickItem* input = find(view, "composerInput");
        QVERIFY(input);
        click(view, input);
        QTRY_VERIFY(input->hasActiveFocus());
        for (const QChar c : QStringLiteral("你好"))
            QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(view, Qt::Key_Return);
        auto replyDone = [store] {
            const Conversation* c = store->currentConversation();
            if (!c || c->messages.size() < 2) return false;
            const ChatMessage& last = c->messages.constLast();
            return last.role == u"assistant" && !last.isStreaming && !last.content.isEmpty();
        };
        const QString shots = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR");
        // The agent asks first: the question card shows its two options, the first recommended;
        // clicking it continues the turn.
        QTRY_VERIFY_WITH_TIMEOUT(find(view, "askCard") && find(view, "askCard")->isVisible(), 30000);
        QQuickItem* recommended = find(view, "askOption0");
        QVERIFY(recommended && find(view, "askOption1"));
        QVERIFY(recommended->property("recommended").toBool());
        QVERIFY(!find(view, "askOption1")->property("recommended").toBool());
        QCOMPARE(find(view, "askQuestion")->property("text").toString(), QStringLiteral("报告需要写到多详细？"));
        if (!shots.isEmpty()) view->grabWindow().save(QDir(shots).filePath(QStringLiteral("e2e-question.png")));
        const QString chosen = recommended->property("text").toString();
        click(view, recommended);
        QTRY_VERIFY(!find(view, "askCard"));
        // The turn goes on: the process section shows the agent's steps inside the streaming reply
        // and the task list floats over the conversation while it is unfinished.
        auto visibleItem = [this, view](const char* name) {
            QQuickItem* item = find(view, name);
            return item && item->isVisible();
        };
        QTRY_VERIFY_WITH_TIMEOUT(visibleItem("processSection") && visibleItem("todoPanel"), 30000);
        if (!shots.isEmpty()) view->grabWindow().save(QDir(shots).filePath(QStringLiteral("e2e-streaming.png")));
        QTRY_VERIFY_WITH_TIMEOUT(replyDone(), 30000);
        // Finished: the process section goes with the streaming state, and the finished task list
        // hides a moment later.
        QTRY_VERIFY(!visibleItem("processSection"));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleItem("todoPanel"), 5000);
        if (!shots.isEmpty()) {  // the whole reply, a screen at a time from its end, for people
            QTest::qWait(1500);
            QQuickItem* list = find(view, "messageList");
            for (int page = 0; page < 8 && list; ++page) {
                view->grabWindow().save(QDir(shots).filePath(QStringLiteral("e2e-done-%1.png").arg(page)));
                list->setProperty("contentY", list->property("contentY").toDouble() - 480);
                QTest::qWait(400);
            }
            list->setProperty("following", true);
            QMetaObject::invokeMethod(list, "scrollToEnd");
        }
        {
            // The answer went to the agent, which reported it as the question's result.
            bool answered = false;
            for (const QJsonValue& e : store->currentConversation()->messages.constLast().events)
                answered = answered || e.toObject().value(u"content").toString().contains(chosen);
            QVERIFY(answered);
        }
        const Conversation* conversation = store->currentConversation();
        QCOMPARE(conversation->messages.constFirst().content, QStringLiteral("你好"));
        QVERIFY(!conversation->local);  // the service id was adopted on "ready"
        // The task list finished, and the delivered report landed in the Downloads folder.
        QVERIFY(conversation->todos && !conversation->todos->isEmpty());
        for (const QJsonValue& todo : *conversation->todos)
            QCOMPARE(todo.toObject().value(u"status").toString(), QStringLiteral("completed"));
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(downloads.startsWith(QDir::homePath()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QDir(downloads).filePath(QStringLiteral("调研报告.md"))), 10000);

        // The delivered file opens in the preview window over the page, its content fetched from
        // the service; Escape closes it and the page is as it was.
        {
            QMetaObject::invokeMethod(find(view, "messageList"), "scrollToEnd");
            QTest::qWait(300);
            QQuickItem* host = find(view, "previewHost");
            QVERIFY(host);
            // Found after scrolling (the list recycles its delegates); a click while the list still
            // settles may land beside the card, so it is repeated until the window opens.
            for (int attempt = 0; attempt < 10 && !host->property("open").toBool(); ++attempt) {
                QTRY_VERIFY(find(view, "fileCard") && find(view, "fileCard")->isVisible());
                click(view, find(view, "fileCard"));
                QTest::qWaitFor([host] { return host->property("open").toBool(); }, 1000);
            }
            QVERIFY(host->property("open").toBool());
            QObject* window = host->property("topWindow").value<QObject*>();
            QObject* controller = window->property("controller").value<QObject*>();
            QCOMPARE(controller->property("filename").toString(), QStringLiteral("调研报告.md"));
            QTRY_COMPARE_WITH_TIMEOUT(controller->property("body").toString(), QStringLiteral("engine"), 10000);
            if (!shots.isEmpty()) {
                QTest::qWait(800);
                view->grabWindow().save(QDir(shots).filePath(QStringLiteral("e2e-preview-file.png")));
            }
            QTest::keyClick(view, Qt::Key_Escape);
            QTRY_VERIFY(!host->property("open").toBool());
        }

        // A turn that fails with a service error shows its banner over the conversation.
        click(view, input);
        for (const QChar c : QStringLiteral("错误"))
            QTest::sendKeyEvent(QTest::Click, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(find(view, "broadcast-504") && find(view, "broadcast-504")->isVisible(), 30000);
        if (!shots.isEmpty()) view->grabWindow().save(QDir(shots).filePath(QStringLiteral("e2e-banner.png")));
        click(view, find(view, "closeBroadcast"));
        QTRY_VERIFY(!find(view, "broadcast-504"));

        // The sidebar's "工作空间" opens the settings dialog on its workspace tab over the chat page,
        // which keeps its conversation and connections; choosing the current workspace again
        // changes nothing, Escape closes the dialog, and switching to another workspace rebuilds the
        // list under the same page.
        QQuickItem* chatPage = find(view, "chatPage");
        const QString conversationId = store->currentConversationId();
        auto listRequests = [&service] {
            int n = 0;
            for (const QJsonValue& r : service.requests())
                n += r.toObject().value(u"path").toString() == u"/api/conversations";
            return n;
        };
        const int listsBefore = listRequests();
        click(view, find(view, "workspacesButton"));
        QTRY_VERIFY(find(view, "settingsPage"));
        QTRY_VERIFY(find(view, "workspaceRow_ws_default"));
        QCOMPARE(find(view, "settingsTab_workspace")->property("active").toBool(), true);
        if (!shots.isEmpty()) view->grabWindow().save(QDir(shots).filePath(QStringLiteral("e2e-settings-workspace.png")));
        QCOMPARE(find(view, "chatPage"), chatPage);
        AuthStore::instance()->selectWorkspace(QStringLiteral("ws_research"));
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!find(view, "settingsPage"));
        QCOMPARE(find(view, "chatPage"), chatPage);
        QCOMPARE(store->currentConversationId(), conversationId);
        QCOMPARE(listRequests(), listsBefore);
        click(view, find(view, "workspacesButton"));
        QTRY_VERIFY(find(view, "workspaceRow_ws_default"));
        click(view, lumova::test::findItem(find(view, "workspaceRow_ws_default"), QStringLiteral("switchWorkspace")));
        QTRY_COMPARE(AuthStore::instance()->currentWorkspaceId(), QStringLiteral("ws_default"));
        QTRY_VERIFY(listRequests() > listsBefore);
        QCOMPARE(find(view, "chatPage"), chatPage);
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(!find(view, "settingsPage"));

        // Closing the window hides it; the page stays as it was.
        view->close();
        QTRY_VERIFY(!view->isVisible());
        QVERIFY(find(view, "chatPage"));
    }
};

int main(int argc, char** argv) {
    // Delivered files are saved into the user's Downloads folder: give the run a home of its own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QDir(home.path()).mkpath(QStringLiteral("Downloads"));
    qunsetenv("XDG_CONFIG_HOME");
    QCoreApplication::setApplicationName(QStringLiteral("Lumova"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    HostApplication app(argc, argv);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e.moc"
