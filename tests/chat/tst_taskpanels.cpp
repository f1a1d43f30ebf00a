#include "ClientFixture.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/activity/TaskPanels.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace lumova;
using lumova::test::ClientBase;
using lumova::test::FakeClock;

namespace {

// "pending,completed" → todo items; "running,done" → sub-task items (field `key`).
QJsonArray items(const QString& states, const QString& key) {
    QJsonArray out;
    int n = 0;
    // SkipEmptyParts makes an empty states string give an empty array, which the "list:" step
    // relies on for the empty-list case.
    for (const QString& s : states.split(u',', Qt::SkipEmptyParts))
        out.append(QJsonObject{{"id", QString::number(++n)},
                               {"content", QStringLiteral("任务 %1").arg(n)},
                               {"description", QStringLiteral("子任务 %1").arg(n)},
                               {key, s}});
    return out;
}

// QVariantList::value returns a default QVariant for an index out of range, so a missing item
// reads as an empty map instead of failing.
QVariantMap itemAt(const QVariantList& list, int i) { return list.value(i).toMap(); }

// Steps of a visibility script: "list:<states>" (or "list:" for none, "null"), "wait:<ms>".
// After each step the panel is shown ("1") or not ("0").
template <typename Panel, typename Set>
void runScript(FakeClock& clock, Panel& panel, Set set, const QStringList& steps, const QString& expected) {
    // Each step needs exactly one expected character, so a length mismatch fails the row before
    // any step runs.
    QCOMPARE(steps.size(), expected.size());
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps[i];
        // "null" passes nullopt so the list goes away, "list:" passes the text after the
        // five-character prefix (possibly empty), and "wait:" advances the clock by that many
        // milliseconds; any other step changes nothing but is still checked.
        if (step == QLatin1String("null"))
            set(std::nullopt);
        else if (step.startsWith(QLatin1String("list:")))
            set(step.mid(5));
        else if (step.startsWith(QLatin1String("wait:")))
            clock.advance(step.mid(5).toLongLong());
        // The message names the step index and text, so a failing script points at the exact step.
        QVERIFY2(panel.shown() == (expected[i] == u'1'),
                 qPrintable(QStringLiteral("step %1 (%2)").arg(i).arg(step)));
    }
}

// A signed-in user and a store without a service behind it.
struct Fixture : ClientBase {
    // The lambda takes any arguments and does nothing, so the store never reaches a service; auth,
    // kv and clock belong to the ClientBase base, which is fully built before these members.
    ConversationStore store{[](auto&&...) {}, &auth, &kv, &clock};
    // TaskPanels gets the same clock as the store, so the tests pass its delays with
    // f.clock.advance.
    TaskPanels panels{&store, &clock};
};

}  // namespace

class TestTaskPanels : public QObject {
    Q_OBJECT
private slots:
    // Test mode sends QStandardPaths to test-only locations, so anything the store writes stays
    // out of the user's real directories.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void todoVisibility_data();
    void todoVisibility();
    void subtaskVisibility_data();
    void subtaskVisibility();
    void todoHeaderAndItems_data();
    void todoHeaderAndItems();
    void subtaskHeaderAndRows();
    void conversationSwitchStartsAfresh();
    void serviceIdKeepsPanels();
    void placementAndCompaction();
    void clockGoingFirstIsHarmless();
};

void TestTaskPanels::todoVisibility_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    // The first list arrives already finished, so nothing shows, and a later finished list with a
    // failure changes nothing either.
    QTest::newRow("first seen finished never shows")
        << QStringList{"list:completed,completed", "wait:5000", "list:completed,failed"} << "000";
    // Traced: shown while unfinished (1, 1, 1); the third list finishes everything and starts a
    // 2000 ms hide; still shown after 1999 ms, hidden at the 2000th, and another minute changes
    // nothing: 111100.
    QTest::newRow("finishes after shown: 2 s, then hides")
        << QStringList{"list:pending,pending", "list:completed,in_progress", "list:completed,completed",
                       "wait:1999", "wait:1", "wait:60000"}
        << "111100";
    // The repeated finished list arrives 1500 ms into the wait; if it restarted the wait the panel
    // would still show 500 ms later, but the expected 0 shows the hide stays due at 2000 ms.
    QTest::newRow("a repeated finished list does not extend the wait")
        << QStringList{"list:pending", "list:completed", "wait:1500", "list:completed", "wait:500"}
        << "11110";
    // A list with a pending item 1000 ms into the wait keeps the panel shown through a 5000 ms
    // advance, so the pending hide must be dropped, not merely postponed.
    QTest::newRow("unfinished again shows and cancels the hide")
        << QStringList{"list:pending", "list:completed", "wait:1000", "list:completed,pending", "wait:5000"}
        << "11111";
    // Failed counts as finished just as completed does: the hide runs at 2000 ms, and a later list
    // with a pending item shows the panel again.
    QTest::newRow("shows again after hiding")
        << QStringList{"list:in_progress", "list:failed", "wait:2000", "list:failed,pending"} << "1101";
    // Once the list is gone, a following finished list is again a first-seen finished list and
    // does not bring the panel back.
    QTest::newRow("a list that goes away hides at once")
        << QStringList{"list:pending", "null", "list:completed"} << "100";
    // An empty array counts as nothing to show, so the panel stays hidden until an unfinished item
    // arrives.
    QTest::newRow("an empty list is nothing to show") << QStringList{"list:", "list:pending"} << "01";
}

void TestTaskPanels::todoVisibility() {
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    FakeClock clock;
    TodoPanelState panel(&clock, nullptr);
    // std::optional(items(...)) gives both branches of the conditional the same optional type, so
    // nullopt can be the other branch.
    runScript(clock, panel, [&](std::optional<QString> states) {
        panel.setTodos(states ? std::optional(items(*states, "status")) : std::nullopt, false);
    }, steps, shown);
}

void TestTaskPanels::subtaskVisibility_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    // A list whose items are all done or failed when first seen never shows, even after time
    // passes.
    QTest::newRow("nothing running when first seen")
        << QStringList{"list:done,failed", "wait:3000"} << "00";
    // Traced: shown while any item runs (1, 1, 1); still shown when the last running item fails,
    // which starts the 2000 ms wait; shown at 1999 ms and hidden at 2000 ms: 111110.
    QTest::newRow("last running item ends: 2 s, then hides")
        << QStringList{"list:running", "list:running,running", "list:done,running", "list:done,failed",
                       "wait:1999", "wait:1"}
        << "111110";
    // After the hide at 2000 ms, a list with a new running item shows the panel again.
    QTest::newRow("a new running item brings it back")
        << QStringList{"list:running", "list:done", "wait:2000", "list:done,running"} << "1101";
}

void TestTaskPanels::subtaskVisibility() {
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    FakeClock clock;
    SubtaskPanelState panel(&clock, nullptr);
    runScript(clock, panel, [&](std::optional<QString> states) {
        panel.setSubtasks(states ? std::optional(items(*states, "phase")) : std::nullopt, false);
    }, steps, shown);
}

void TestTaskPanels::todoHeaderAndItems_data() {
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("tone");
    // The count is completed items over all items, so a failed item does not count: completed,
    // failed, pending gives 1/3. Any failure makes the tone danger, all completed gives success,
    // and a list still under way is muted.
    QTest::newRow("all completed") << "completed,completed" << "2/2" << "success";
    QTest::newRow("one failed") << "completed,failed,pending" << "1/3" << "danger";
    QTest::newRow("under way") << "completed,in_progress,pending" << "1/3" << "muted";
}

void TestTaskPanels::todoHeaderAndItems() {
    QFETCH(QString, states);
    QFETCH(QString, count);
    QFETCH(QString, tone);
    FakeClock clock;
    TodoPanelState panel(&clock, nullptr);
    panel.setTodos(items(states, "status"), false);
    QCOMPARE(panel.countText(), count);
    QCOMPARE(panel.countTone(), tone);

    // Marks by status: a spinner (no mark) and bold text while in progress; completed and
    // failed items are closed (muted, struck through).
    const QHash<QString, QStringList> expect{{"completed", {"✓", "success", "closed"}},
                                             {"failed", {"✕", "danger", "closed"}},
                                             {"in_progress", {"", "text", "running"}},
                                             {"pending", {"○", "muted", ""}}};
    // The expected table is looked up by each item's status, and e is indexed up to 2, so every
    // status used in the data rows must appear in it.
    const QStringList list = states.split(u',');
    for (int i = 0; i < list.size(); ++i) {
        const QVariantMap item = itemAt(panel.items(), i);
        const QStringList e = expect.value(list[i]);
        QCOMPARE(item.value("mark").toString(), e[0]);
        QCOMPARE(item.value("tone").toString(), e[1]);
        QCOMPARE(item.value("closed").toBool(), e[2] == QLatin1String("closed"));
        QCOMPARE(item.value("running").toBool(), e[2] == QLatin1String("running"));
    }
}

void TestTaskPanels::subtaskHeaderAndRows() {
    FakeClock clock;
    SubtaskPanelState panel(&clock, nullptr);

    // One item: the title carries no count, the status reports one running, and the known tool
    // name gives a line of text under the item.
    QJsonArray list{QJsonObject{{"id", "a"}, {"description", "检索资料"}, {"phase", "running"}, {"tool", "grep"}}};
    panel.setSubtasks(list, false);
    QCOMPARE(panel.title(), QStringLiteral("子任务"));
    QCOMPARE(panel.statusText(), QStringLiteral("进行中 1"));
    QCOMPARE(panel.statusTone(), QStringLiteral("muted"));
    QCOMPARE(itemAt(panel.items(), 0).value("below").toString(), QStringLiteral("检索内容"));

    // An unknown tool falls back to a generic running text, and an item with no tool has nothing
    // below it; with three items the title gains the count in full-width parentheses.
    list.append(QJsonObject{{"id", "b"}, {"description", "写报告"}, {"phase", "running"}, {"tool", "nope"}});
    list.append(QJsonObject{{"id", "c"}, {"description", "画图"}, {"phase", "running"}});
    panel.setSubtasks(list, false);
    QCOMPARE(panel.title(), QStringLiteral("子任务（3）"));
    QCOMPARE(panel.statusText(), QStringLiteral("进行中 3"));
    QCOMPARE(itemAt(panel.items(), 1).value("below").toString(), QStringLiteral("执行中"));
    QCOMPARE(itemAt(panel.items(), 2).value("below").toString(), QString());

    // Once nothing runs, the status counts the failures (2 of 3 here) in the danger tone; a done
    // item shows a check mark with its summary below, and a failed one shows a cross.
    list[0] = QJsonObject{{"id", "a"}, {"description", "检索资料"}, {"phase", "done"}, {"summary", "找到 3 篇"}};
    list[1] = QJsonObject{{"id", "b"}, {"description", "写报告"}, {"phase", "failed"}};
    list[2] = QJsonObject{{"id", "c"}, {"description", "画图"}, {"phase", "failed"}, {"summary", "超时"}};
    panel.setSubtasks(list, false);
    QCOMPARE(panel.statusText(), QStringLiteral("2 失败"));
    QCOMPARE(panel.statusTone(), QStringLiteral("danger"));
    const QVariantMap done = itemAt(panel.items(), 0);
    QCOMPARE(done.value("mark").toString(), QStringLiteral("✓"));
    QCOMPARE(done.value("below").toString(), QStringLiteral("找到 3 篇"));
    QCOMPARE(itemAt(panel.items(), 1).value("mark").toString(), QStringLiteral("✕"));

    // One done item and no failures: the title loses its count, the status becomes a completed
    // text in the success tone, and the item with no description falls back to the same text as
    // the title.
    panel.setSubtasks(QJsonArray{QJsonObject{{"id", "a"}, {"phase", "done"}}}, false);
    QCOMPARE(panel.title(), QStringLiteral("子任务"));
    QCOMPARE(panel.statusText(), QStringLiteral("已完成"));
    QCOMPARE(panel.statusTone(), QStringLiteral("success"));
    QCOMPARE(itemAt(panel.items(), 0).value("description").toString(), QStringLiteral("子任务"));
}

void TestTaskPanels::conversationSwitchStartsAfresh() {
    Fixture f;
    TodoPanelState* todo = f.panels.todo();
    SubtaskPanelState* subtasks = f.panels.subtasks();
    // The test relies on createConversation making the new conversation current, so updates to a
    // reach the panels at once.
    const QString a = f.store.createConversation();
    f.store.updateConversationTodos(a, items("in_progress,pending", "status"));
    f.store.updateConversationSubtasks(a, items("running", "phase"));
    QVERIFY(todo->shown());
    QVERIFY(subtasks->shown());
    // Collapsing both panels here lets the next step check that the collapsed state does not carry
    // over to another conversation.
    todo->toggleCollapsed();
    subtasks->toggleCollapsed();

    // B's lists are finished when first seen there: hidden; the collapsed state starts over.
    const QString b = f.store.createConversation();
    f.store.updateConversationTodos(b, items("completed", "status"));
    f.store.updateConversationSubtasks(b, items("done", "phase"));
    QVERIFY(!todo->shown());
    QVERIFY(!subtasks->shown());
    QVERIFY(!todo->collapsed());
    QVERIFY(!subtasks->collapsed());

    // A's task list finishes in the background; A's subtasks too: nothing lingers in B.
    f.store.updateConversationTodos(a, items("completed,completed", "status"));
    QVERIFY(!todo->shown());

    // Back in A, still running sub-tasks show at once; the finished task list does not.
    f.store.updateConversationSubtasks(a, items("running", "phase"));
    f.store.setCurrentConversation(a);
    QVERIFY(!todo->shown());
    QVERIFY(subtasks->shown());

    // A switch cancels a pending hide: it does not fire into the next conversation.
    f.store.updateConversationSubtasks(a, items("done", "phase"));
    QVERIFY(subtasks->shown());
    f.store.updateConversationSubtasks(b, items("running", "phase"));
    f.store.setCurrentConversation(b);
    f.clock.advance(5000);
    QVERIFY(subtasks->shown());
}

void TestTaskPanels::serviceIdKeepsPanels() {
    Fixture f;
    const QString local = f.store.createConversation();
    f.store.updateConversationTodos(local, items("in_progress", "status"));
    f.panels.todo()->toggleCollapsed();
    // Reconciling swaps the local id for the service id and keeps it current; the shown and
    // collapsed states are expected to stay with the renamed conversation instead of starting
    // afresh.
    f.store.reconcileConversation(local, QStringLiteral("svc-1"));
    QCOMPARE(f.store.currentConversationId(), QStringLiteral("svc-1"));
    QVERIFY(f.panels.todo()->shown());
    QVERIFY(f.panels.todo()->collapsed());
}

void TestTaskPanels::placementAndCompaction() {
    Fixture f;
    QSignalSpy changed(&f.panels, &TaskPanels::contextChanged);
    const QString a = f.store.createConversation();
    QCOMPARE(f.panels.subtaskTop(), 55);
    f.store.updateConversationTodos(a, items("pending", "status"));
    QVERIFY(f.panels.hasTodos());
    QCOMPARE(f.panels.subtaskTop(), 279);
    f.store.updateConversationTodos(a, QJsonArray());
    QCOMPARE(f.panels.subtaskTop(), 55);

    QVERIFY(!f.panels.compactVisible());
    // With a token estimate and the first flag set, the compact button appears and shows the
    // estimate in thousands: 182 400 reads as 182K.
    f.store.setConversationContext(a, ConversationStore::ContextState{182'400.0, true, false});
    QVERIFY(f.panels.compactVisible());
    QCOMPARE(f.panels.compactText(), QStringLiteral("⚡ 压缩上下文（约 182K tokens）"));
    QCOMPARE(f.panels.compactTooltip(), QStringLiteral("当前上下文约 182K tokens，压缩后可释放窗口空间"));
    // With the third flag set and no estimate, the button stays visible but shows the in-progress
    // text.
    f.store.setConversationContext(a, ConversationStore::ContextState{std::nullopt, false, true});
    QVERIFY(f.panels.compactVisible());
    QVERIFY(f.panels.compacting());
    QCOMPARE(f.panels.compactText(), QStringLiteral("上下文压缩中…"));
    // A missing context hides the button altogether.
    f.store.setConversationContext(a, std::nullopt);
    QVERIFY(!f.panels.compactVisible());
    // Unknown tokens read as 0.
    f.store.setConversationContext(a, ConversationStore::ContextState{std::nullopt, true, false});
    QCOMPARE(f.panels.compactText(), QStringLiteral("⚡ 压缩上下文（约 0K tokens）"));
    // The spy only needs at least six contextChanged emissions across the placement and context
    // changes above, so extra emissions do not fail the test.
    QVERIFY(changed.count() >= 6);
}

// The composition root tears its children down in creation order: the clock goes before the
// panels, possibly with a hide still pending.
void TestTaskPanels::clockGoingFirstIsHarmless() {
    // new and delete let the clock die while the panel lives, which scoped objects in this order
    // would not allow.
    auto* clock = new FakeClock;
    auto* panel = new TodoPanelState(clock, nullptr);
    panel->setTodos(items("pending", "status"), false);
    panel->setTodos(items("completed", "status"), false);
    // Exactly one timer is pending: the 2000 ms hide started when the list finished while the
    // panel was shown.
    QCOMPARE(clock->pendingTimers(), 1);
    delete clock;
    panel->setTodos(items("pending", "status"), false);  // stops the hide: no clock to ask
    // A finished list after the clock is gone must not crash, and the panel is expected to stay
    // shown.
    panel->setTodos(items("completed", "status"), false);
    QVERIFY(panel->shown());
    delete panel;
}

QTEST_GUILESS_MAIN(TestTaskPanels)
#include "tst_taskpanels.moc"
