// Toasts, the confirm dialog's queue and the router's history.
#include "FakeClock.h"
#include "core/ConfirmDialog.h"
#include "core/Router.h"
#include "core/Toasts.h"

#include <QSignalSpy>
#include <QTest>

using namespace lumova;
using lumova::test::FakeClock;

// FakeClock drives every timed step here, so toast expiry happens exactly when the test advances
// time.
class TestUiState : public QObject {
    Q_OBJECT

    static QStringList texts(const Toasts& t) {
        // This collects the text of each row in model order, which is the order the toasts stack
        // in.
        QStringList out;
        for (int i = 0; i < t.rowCount(); ++i) out << t.data(t.index(i), Toasts::TextRole).toString();
        return out;
    }

private slots:
    void toastDuration_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shownKind");
        QTest::addColumn<int>("durationMs");
        QTest::newRow("success") << "success" << "success" << 3000;
        QTest::newRow("info") << "info" << "info" << 3000;
        QTest::newRow("error") << "error" << "error" << 5000;
        // An unknown kind is shown as info and also takes info's 3000 ms lifetime.
        QTest::newRow("unknown kind shows as info") << "warning" << "info" << 3000;
    }
    void toastDuration() {
        QFETCH(QString, kind);
        QFETCH(QString, shownKind);
        QFETCH(int, durationMs);
        FakeClock clock;
        Toasts toasts(&clock);
        toasts.show(kind, "保存成功");
        QCOMPARE(toasts.rowCount(), 1);
        QCOMPARE(toasts.data(toasts.index(0), Toasts::KindRole).toString(), shownKind);
        // A toast survives at one millisecond short of its lifetime and is gone at exactly that
        // lifetime. For an error toast, 4999 ms keeps it and 5000 ms removes it.
        clock.advance(durationMs - 1);
        QCOMPARE(toasts.rowCount(), 1);
        clock.advance(1);
        QCOMPARE(toasts.rowCount(), 0);
    }

    // Toasts stack newest last; each leaves on its own schedule; a dismissed one is not
    // dismissed twice.
    void toastStacking() {
        FakeClock clock;
        Toasts toasts(&clock);
        toasts.error("a");
        clock.advance(1000);
        toasts.success("b");
        toasts.info("c");
        QCOMPARE(texts(toasts), (QStringList{"a", "b", "c"}));
        // The toast is dismissed by its IdRole id, not its row, so here the row 2 id removes "c".
        toasts.dismiss(toasts.data(toasts.index(2), Toasts::IdRole).toInt());
        QCOMPARE(texts(toasts), (QStringList{"a", "b"}));
        // "a" was shown at t=0 with 5000 ms, and "b" and "c" at t=1000 with 3000 ms each. At
        // t=4000 "b" leaves, and the timer of the already dismissed "c" fires without removing
        // anything.
        clock.advance(3000);  // b (and c's timer) are due
        QCOMPARE(texts(toasts), QStringList{"a"});
        clock.advance(1000);  // 5000 ms after a
        QCOMPARE(toasts.rowCount(), 0);
    }

    void confirmQueue() {
        ConfirmDialog dialog{nullptr};
        QSignalSpy changed(&dialog, &ConfirmDialog::currentChanged);
        QList<std::pair<QString, bool>> answers;
        // Each request's callback records its message with the answer given, so the final list
        // shows both order and result.
        auto request = [&](const QString& message, const QString& title = {}) {
            ConfirmDialog::Request r;
            r.message = message;
            r.title = title;
            r.answer = [&answers, message](bool yes) { answers.append({message, yes}); };
            return r;
        };
        QVERIFY(!dialog.isOpen());
        dialog.ask(request("确定要退出登录吗？"));
        dialog.ask(request("删除该对话？", "删除"));
        // The second ask only joins the queue, so currentChanged fires once.
        QCOMPARE(changed.count(), 1);  // the second waits without changing what is shown
        QVERIFY(dialog.isOpen());
        QCOMPARE(dialog.message(), QString("确定要退出登录吗？"));
        // With no title given, the dialog shows its default title and button texts.
        QCOMPARE(dialog.title(), QString("消息提醒"));
        QCOMPARE(dialog.confirmText(), QString("确认"));
        QCOMPARE(dialog.cancelText(), QString("取消"));
        // pending counts the question on screen plus the one waiting.
        QCOMPARE(dialog.pending(), 2);

        dialog.answer(true);
        QCOMPARE(dialog.message(), QString("删除该对话？"));
        QCOMPARE(dialog.title(), QString("删除"));
        // A click outside answers no.
        dialog.answer(false);
        QVERIFY(!dialog.isOpen());
        // An answer with nothing open calls no callback, which is why the list holds only two
        // entries.
        dialog.answer(true);  // nothing open: ignored
        QCOMPARE(answers, (QList<std::pair<QString, bool>>{{"确定要退出登录吗？", true},
                                                           {"删除该对话？", false}}));
    }

    // A question asked from an answer is shown next, after those already waiting.
    void confirmAskFromAnswer() {
        // A question asked from inside an answer callback goes to the back of the queue, behind
        // "2", which was already waiting.
        ConfirmDialog dialog{nullptr};
        QStringList order;
        ConfirmDialog::Request first;
        first.message = "1";
        first.answer = [&](bool) {
            order << "1";
            ConfirmDialog::Request again;
            again.message = "3";
            again.answer = [&](bool) { order << "3"; };
            dialog.ask(std::move(again));
        };
        ConfirmDialog::Request second;
        second.message = "2";
        second.answer = [&](bool) { order << "2"; };
        dialog.ask(std::move(first));
        dialog.ask(std::move(second));
        dialog.answer(true);
        QCOMPARE(dialog.message(), QString("2"));
        dialog.answer(true);
        QCOMPARE(dialog.message(), QString("3"));
        dialog.answer(true);
        QCOMPARE(order, (QStringList{"1", "2", "3"}));
        QVERIFY(!dialog.isOpen());
    }

    void routerReplaceAndPush() {
        Router router;
        QSignalSpy changed(&router, &Router::pathChanged);
        // A new router starts at "/".
        QCOMPARE(router.path(), QString("/"));
        // The history runs like this: "/" is replaced by "/login", then "/workspace" is pushed and
        // replaced by "/chat", giving [/login, /chat] at depth 2. back returns to "/login", a
        // second back fails at depth 1, and four path changes have been signalled.
        router.navigate("/login", true);  // guard redirect on an empty history
        router.navigate("/workspace");
        router.navigate("/chat", true);   // guard redirect: replaces /workspace
        QCOMPARE(router.path(), QString("/chat"));
        QCOMPARE(router.depth(), 2);
        QVERIFY(router.back());
        QCOMPARE(router.path(), QString("/login"));
        QVERIFY(!router.back());
        QCOMPARE(changed.count(), 4);
        // Navigating to the current path emits no pathChanged, so the count stays at 4.
        router.navigate("/login", true);  // same place: no change signal
        QCOMPARE(changed.count(), 4);
    }
};

QTEST_GUILESS_MAIN(TestUiState)
#include "tst_uistate.moc"
