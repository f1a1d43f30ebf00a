// The agent's running work in a scene: the process section inside a streaming reply (collapsed
// at first; the reasoning redacted; one row per step; gone once the reply ends), the task and
// sub-task panels floating over the messages, and the compaction control sending its frame.
// With LUMOVA_SCREENSHOT_DIR set, the scenes are saved as PNGs in both themes, wide and narrow.
#include "ClientFixture.h"
#include "SceneSupport.h"
#include "chat/turn/ChatController.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/messages/MessageFormat.h"
#include "chat/conversations/SidebarState.h"
#include "chat/activity/TaskPanels.h"
#include "chat/turn/UIStore.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

// The QML modules are linked statically, so their plugins are imported here for the Lumova.Ui and
// Lumova.Chat imports in the scenes to resolve.
Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChatPlugin)

using namespace lumova;
using lumova::test::ClientBase;
using lumova::test::loadScene;
using lumova::test::saveScreenshot;

namespace {

// The fake clock is pinned to this instant, so message times and the 2 s linger below do not
// depend on the real clock.
constexpr qint64 kNow = 1772870400000;  // 2026-03-07 08:00 UTC

// A depth-first search by objectName that returns the first match in pre-order, hidden or not.
// Visibility is left to the caller.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// Collects every visible item with the name, for repeated delegates that share one objectName.
QList<QQuickItem*> findAll(QQuickItem* root, const QString& name) {
    QList<QQuickItem*> out;
    if (root->objectName() == name && root->isVisible()) out << root;
    for (QQuickItem* child : root->childItems()) out << findAll(child, name);
    return out;
}

// Members are built in declaration order. themes needs kv and appearance, and chat calls
// services(), which takes the addresses of store, ui, clock and sent. Moving chat above any of
// them would hand out pointers to unbuilt members.
struct Scene : ClientBase {
    FixedAppearance appearance;
    ThemeStore themes{&kv, &appearance};
    // The no-op lambdas accept any arguments, so the stores' callbacks do nothing in the scene.
    ConversationStore store{[](auto&&...) {}, &auth, &kv, &clock};
    SidebarState sidebar{[](auto&&...) {}, &auth, &kv, &clock};
    MessageFormat format{&clock};
    UIStore ui{nullptr};
    TaskPanels panels{&store, &clock};
    // Records every frame ChatController would send, paired with its conversation id, for the
    // compaction check.
    QList<QPair<QJsonObject, QString>> sent;
    ChatController chat{services()};
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QString conv;

    ChatController::Services services() {
        ChatController::Services s;
        s.store = &store;
        s.ui = &ui;
        s.clock = &clock;
        s.send = [this](const QJsonObject& frame, const QString& convId) { sent.append({frame, convId}); };
        return s;
    }

    // The appearance is dark only for the "dark" row. The clock is set before the theme and
    // sign-in, so anything they time-stamp uses kNow.
    explicit Scene(const QString& theme) : appearance(theme == u"dark") {
        clock.setNow(kNow);
        themes.setTheme(theme);
        signIn("token", QJsonObject{{"id", "u1"}, {"name", "林小满"}}, QJsonArray{QJsonObject{{"id", "w1"}}}, "w1");
    }

    // The conversation area as the chat page lays it out: messages, the panels over them, and the
    // compaction control above the input row.
    // `messages`: the real message list, or the process section alone on the streaming message
    // (bound to the same roles), which keeps the scene about this feature's own views.
    bool open(int width, int height, bool messageList) {
        // The Loader is active only while the message streams and has reasoning or events. This is
        // why the section is absent right after open() and disappears once streaming ends.
        static const QString processOnly = QStringLiteral(R"(
                    ListView {
                        anchors.fill: parent
                        anchors.margins: 28
                        anchors.topMargin: 140
                        model: ConversationStore.messages
                        delegate: Loader {
                            required property string thinking
                            required property var events
                            required property bool isStreaming
                            required property string toolRunningName
                            required property double toolElapsedSec
                            required property double toolLimitSec
                            width: ListView.view.width
                            active: isStreaming && (thinking.length > 0 || events.length > 0)
                            sourceComponent: ProcessSection {
                                width: Math.min(parent ? parent.width : 0, 640)
                                thinking: parent.thinking
                                events: parent.events
                                toolName: parent.toolRunningName
                                elapsedSec: parent.toolElapsedSec
                                limitSec: parent.toolLimitSec
                            }
                        }
                    })");
        // %1 and %2 set the window size, and %3 inserts either the real MessageList or the
        // process-only list. The 96 px bottom margin keeps the panel layer clear of the input row
        // drawn below it.
        window = loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Chat
            Window {
                width: %1; height: %2; visible: true
                color: Theme.bg
                Item {
                    anchors.fill: parent
                    anchors.bottomMargin: 96
                    %3
                    Item {
                        objectName: "panelLayer"
                        anchors.fill: parent
                        TodoPanel {
                            panel: TaskPanels.todo
                            y: 55
                            width: Math.min(420, parent.width - 48)
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                        SubtaskPanel {
                            panel: TaskPanels.subtasks
                            y: TaskPanels.subtaskTop
                            width: Math.min(440, parent.width - 48)
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 18
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(parent.width - 40, 860)
                    height: 52
                    radius: 18
                    color: Theme.inputBg
                    border.color: Theme.border
                    CompactContextControl {
                        anchors.bottom: parent.top
                        anchors.bottomMargin: 8
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                }
            })").arg(width).arg(height).arg(messageList ? QStringLiteral("MessageList { anchors.fill: parent }") : processOnly));
        // loadScene returns null when the QML fails to load.
        if (!window) return false;
        conv = store.createConversation();
        ChatMessage question;
        question.id = "u1";
        question.conversationId = conv;
        question.role = "user";
        question.content = "帮我整理季度报告，写成一页摘要";
        // The question is dated one minute before the clock, so it sorts ahead of the placeholder
        // reply.
        question.timestamp = kNow - 60000;
        store.addMessage(question);
        store.addMessage(ConversationStore::placeholder("waiting-1", conv, kNow));
        // Marks the placeholder "waiting-1" as the streaming reply, since busyTurn and the tests
        // address that id.
        store.streaming().set(conv, "waiting-1");
        // Waits until the window is exposed, so sizes are laid out and clicks reach the items.
        return QTest::qWaitForWindowExposed(window);
    }

    QQuickItem* item(const QString& name) const {
        QQuickItem* found = findItem(window->contentItem(), name);
        // Returns null for hidden items as well as missing ones, so "not shown" is a single check.
        return found && found->isVisible() ? found : nullptr;
    }
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void click(QQuickItem* target) {
        // Clicks the centre of the item, mapped to scene coordinates, because QTest::mouseClick
        // takes window positions.
        const QPointF p = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, p.toPoint());
    }
    void save(const QString& name) const { saveScreenshot(window, name); }

    // A turn in full swing: reasoning, three steps (one failed), a tool running for 125 s, a
    // task list under way, two sub-tasks and the offer to compact.
    void busyTurn() {
        // The reasoning carries an internal path and a UUID so the expanded section can show them
        // masked.
        store.appendThinkingChunk("waiting-1", QStringLiteral(
            "先读取 /home/u/report/q3.xlsx 里的数据，会话 3f2a9c1e-7b4d-4e8a-9f01-23456789abcd 的**上下文**已经很长。"));
        store.appendEvent("waiting-1", {{"type", "tool_call"}, {"content", "执行命令"}});
        store.appendEvent("waiting-1", {{"type", "tool_result"},
                                        {"content", "Successfully wrote 1200 bytes to /Users/a/out/report.md"}});
        // The third step's content is an error, so its row gets the red dot checked later.
        store.appendEvent("waiting-1", {{"type", "tool_result"},
                                        {"content", QJsonObject{{"result", "Error: timeout"}}}});
        store.updateMessage("waiting-1", [](ChatMessage& m) {
            m.toolRunningName = "bash";
            // 125 s elapsed of a 600 s limit gives the timing text compared in turnInProgress.
            m.toolElapsedSec = 125;
            m.toolLimitSec = 600;
        });
        store.updateConversationTodos(conv, QJsonArray{
            QJsonObject{{"content", "读取季度数据"}, {"status", "completed"}},
            QJsonObject{{"content", "计算同比与环比，整理成一张对比表并附上简短说明"}, {"status", "in_progress"}},
            QJsonObject{{"content", "写一页摘要"}, {"status", "pending"}}});
        store.updateConversationSubtasks(conv, QJsonArray{
            QJsonObject{{"id", "s1"}, {"description", "检索行业报告"}, {"phase", "running"}, {"tool", "web_search"}},
            QJsonObject{{"id", "s2"}, {"description", "核对财务口径"}, {"phase", "done"}, {"summary", "口径一致，无需调整"}}});
        store.setConversationContext(conv, ConversationStore::ContextState{182'400.0, true, false});
    }
};

}  // namespace

class TestActivityScene : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test locations, keeping the scenes away from the user's
    // real settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void turnInProgress_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        QTest::newRow("light") << "light" << 1000;
        QTest::newRow("dark") << "dark" << 1000;
        // At width 400 the panels fall back to parent width − 48, so 352 px, instead of their
        // fixed widths.
        QTest::newRow("light narrow") << "light" << 400;
        QTest::newRow("dark narrow") << "dark" << 400;
    }
    void turnInProgress() {
        QFETCH(QString, theme);
        QFETCH(int, width);
        Scene s(theme);
        // Uses the process-only view, so the section is measured without the rest of the message
        // list.
        QVERIFY(s.open(width, 680, false));
        QVERIFY(!s.item("processSection"));  // nothing to show yet
        s.busyTurn();

        // Collapsed at first, with the running state in the header.
        QTRY_VERIFY(s.item("processSection"));
        QCOMPARE(s.text("processStatus"), QStringLiteral("长时间执行中"));
        QCOMPARE(s.text("processTiming"), QStringLiteral("· bash 已运行 2 分 5 秒（超时上限 10 分钟）"));
        QCOMPARE(s.text("processSteps"), QStringLiteral("· 3 步"));
        QVERIFY(!s.item("processBody"));

        // The panels float at their places; the compaction offer sits above the input.
        QQuickItem* todo = s.item("todoPanel");
        QQuickItem* subtasks = s.item("subtaskPanel");
        QVERIFY(todo && subtasks);
        // The panel layer fills the window horizontally, so its width is the window width. The
        // expected widths are derived from it rather than hard-coded.
        const qreal area = s.item("panelLayer")->width();
        QCOMPARE(todo->y(), 55.0);
        QCOMPARE(todo->width(), std::min(420.0, area - 48));
        // The sub-task panel's y comes from TaskPanels.subtaskTop, and the test pins the value it
        // yields for this scene.
        QCOMPARE(subtasks->y(), 279.0);
        QCOMPARE(subtasks->width(), std::min(440.0, area - 48));
        QCOMPARE(s.text("todoCount"), QStringLiteral("1/3"));
        QCOMPARE(s.text("subtaskTitle"), QStringLiteral("子任务（2）"));
        QCOMPARE(s.text("subtaskStatus"), QStringLiteral("进行中 1"));
        QVERIFY(s.item("compactContextControl"));
        QTest::qWait(50);  // spinners paint on their first frame
        s.save(QStringLiteral("activity-%1-%2").arg(theme).arg(width));

        // Open: the reasoning with internal details hidden, one row per step.
        s.click(s.item("processHeader"));
        QTRY_VERIFY(s.item("processBody"));
        const QString reasoning = s.item("processReasoning")->property("text").toString();
        QVERIFY(reasoning.contains(QStringLiteral("[内部路径]")));
        QVERIFY(reasoning.contains(QStringLiteral("[会话标识]")));
        QVERIFY(!reasoning.contains(QStringLiteral("/home/u")));
        QTRY_VERIFY(s.item("processReasoning")->height() > 10);  // drawn as Markdown
        // Each step row uses the objectName processEvent, so all visible rows are gathered and
        // their order checked.
        const QList<QQuickItem*> rows = findAll(s.window->contentItem(), QStringLiteral("processEvent"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1]->property("text").toString(), QStringLiteral("已写入文件 report.md（1200 字节）"));
        QCOMPARE(rows[2]->property("dotColor").toString(), QStringLiteral("#ef4444"));
        // Collapsing the task list keeps its header.
        s.click(s.item("todoHeader"));
        QTRY_VERIFY(!s.item("todoItems"));
        s.save(QStringLiteral("activity-open-%1-%2").arg(theme).arg(width));
        s.click(s.item("todoHeader"));
        QTRY_VERIFY(s.item("todoItems"));

        // The offer sends the frame to this conversation; while it runs, the control says so.
        s.click(s.item("compactContextButton"));
        // One click sends exactly one frame, typed compact_context and addressed to the open
        // conversation.
        QCOMPARE(s.sent.size(), 1);
        QCOMPARE(s.sent[0].first.value("type").toString(), QStringLiteral("compact_context"));
        QCOMPARE(s.sent[0].second, s.conv);
        // Simulates the state reported while compaction runs. The control must swap the button for
        // the compacting label.
        s.store.setConversationContext(s.conv, ConversationStore::ContextState{std::nullopt, false, true});
        QTRY_VERIFY(s.item("compactingLabel"));
        QVERIFY(!s.item("compactContextButton"));

        // The reply ends: the section goes; finished lists linger 2 s, then hide.
        s.store.updateMessage("waiting-1", [](ChatMessage& m) {
            m.isStreaming = false;
            m.content = "摘要已写好。";
        });
        s.store.updateConversationSubtasks(s.conv, QJsonArray{
            QJsonObject{{"id", "s1"}, {"description", "检索行业报告"}, {"phase", "done"}}});
        // Clearing the context state removes the compaction control entirely.
        s.store.setConversationContext(s.conv, std::nullopt);
        QTRY_VERIFY(!s.item("processSection"));
        // Right after the sub-tasks finish, their panel is still shown, and it lingers until the
        // clock moves on.
        QVERIFY(s.item("subtaskPanel"));
        QVERIFY(!s.item("compactContextControl"));
        // Advancing the fake clock past the 2 s linger hides the finished sub-task panel. The task
        // list, which still has unfinished items, stays.
        s.clock.advance(2000);
        QTRY_VERIFY(!s.item("subtaskPanel"));
        QVERIFY(s.item("todoPanel"));
    }

    // In the message itself: above the "正在思考" bubble while only reasoning has come, gone once
    // the reply ends.
    void insideTheStreamingMessage() {
        Scene s(QStringLiteral("light"));
        // This time the real MessageList is loaded, to check where the section sits inside the
        // reply.
        QVERIFY(s.open(1000, 680, true));
        QTRY_VERIFY(s.item("message-waiting-1"));
        QVERIFY(!s.item("processSection"));
        s.store.appendThinkingChunk("waiting-1", QStringLiteral("先看看数据。"));
        QTRY_VERIFY(s.item("processSection"));
        QQuickItem* reply = s.item("message-waiting-1");
        QQuickItem* bubble = findItem(reply, QStringLiteral("thinkingBubble"));
        QVERIFY(bubble && bubble->isVisible());
        // The process slot is laid out above the thinking bubble in the reply.
        QVERIFY(findItem(reply, QStringLiteral("processSlot"))->y() < bubble->y());
        s.store.appendEvent("waiting-1", {{"type", "tool_call"}, {"content", "执行命令"}});
        // Once a step arrives, the thinking bubble hides and the section alone shows the progress.
        QTRY_VERIFY(!bubble->isVisible());
        QCOMPARE(s.text("processSteps"), QStringLiteral("· 1 步"));
        QTest::qWait(50);
        s.save(QStringLiteral("activity-message-light"));
        s.store.updateMessage("waiting-1", [](ChatMessage& m) {
            m.isStreaming = false;
            m.content = "好了。";
        });
        // Ending the stream removes the section from the finished reply.
        QTRY_VERIFY(!s.item("processSection"));
    }
};

QTEST_MAIN(TestActivityScene)
#include "tst_activity_scene.moc"
