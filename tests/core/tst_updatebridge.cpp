// The views' side of the updater: background polling on the clock, publishing to subscribers,
// and the update dialog's states (asked for, installing with progress, failed, read-only guide).
#include "FakeClock.h"
#include "core/UpdateBridge.h"

#include <QTest>

using namespace lumova;
using lumova::test::FakeClock;

namespace {

// Shapes a release the way the host's check reports it; the body is derived from the version
// ("notes of 9.1.0") so the dialog's notes can be matched, and the date is left null.
QJsonObject release(const QString& version) {
    return {{"version", version}, {"body", "notes of " + version}, {"date", QJsonValue::Null}};
}

// A host whose answers the test sets; every check and install is recorded.
struct Host {
    // Time moves only when the test calls advance, so the polling timers fire at exact, chosen
    // moments.
    FakeClock clock;
    int checks = 0;
    // What a successful check returns; an empty value means no newer release was found.
    UpdateBridge::Update next;
    // When non-empty, the check fails with this message and returns no release, whatever next
    // holds.
    QString checkError;
    // The install callbacks are kept so the test can feed progress events and the failure after
    // install() has returned; they stay empty until the first install.
    std::function<void(const QJsonObject&)> onEvent;
    std::function<void(QString)> failInstall;
    int installs = 0;

    // Copied into the services when services() is called, so it must be set before the bridge is
    // built.
    bool readonlyGuide = true;

    UpdateBridge::Services services(bool inHost = true) {
        UpdateBridge::Services s;
        s.clock = &clock;
        s.inHost = inHost;
        s.readonlyGuide = readonlyGuide;
        // Answers synchronously inside the call, so a checkSilently() has taken full effect by the
        // next line of the test.
        s.check = [this](QObject*, std::function<void(UpdateBridge::Update, QString)> done) {
            ++checks;
            done(checkError.isEmpty() ? next : std::nullopt, checkError);
        };
        // Never finishes on its own: it only counts the call and keeps both callbacks.
        s.install = [this](QObject*, std::function<void(const QJsonObject&)> events, std::function<void(QString)> failed) {
            ++installs;
            onEvent = std::move(events);
            failInstall = std::move(failed);
        };
        return s;
    }
};

}  // namespace

class TestUpdateBridge : public QObject {
    Q_OBJECT

private slots:
    // Traces the schedule: nothing at 9 999 ms, the first check at 10 000 ms, the second at
    // kPollMs after start rather than kPollMs after the first check, then one per further period,
    // so two more periods make four.
    void pollsTenSecondsAfterStartThenEvery300Minutes() {
        Host host;
        UpdateBridge bridge(host.services());
        bridge.startUpdatePolling();
        bridge.startUpdatePolling();  // one timer pair, not two
        QCOMPARE(host.clock.pendingTimers(), 2);
        host.clock.advance(9'999);
        QCOMPARE(host.checks, 0);
        host.clock.advance(1);
        QCOMPARE(host.checks, 1);
        host.clock.advance(qint64(UpdateBridge::kPollMs) - 10'000);
        QCOMPARE(host.checks, 2);
        host.clock.advance(qint64(UpdateBridge::kPollMs) * 2);
        QCOMPARE(host.checks, 4);
    }

    // Outside the host no timers are created, and the callback still runs at once with no release,
    // without the host's check being called.
    void outsideTheHostNothingRuns() {
        Host host;
        UpdateBridge bridge(host.services(false));
        bridge.startUpdatePolling();
        QCOMPARE(host.clock.pendingTimers(), 0);
        bool called = false;
        bridge.checkSilently([&](UpdateBridge::Update u) { called = true; QVERIFY(!u); });
        QVERIFY(called);
        QCOMPARE(host.checks, 0);
    }

    void subscribersGetTheValueAtOnceAndOnEveryCheck() {
        Host host;
        UpdateBridge bridge(host.services());
        QList<UpdateBridge::Update> seen;
        // Subscribing returns the function that removes this subscriber.
        auto unsubscribe = bridge.subscribeUpdate([&](const UpdateBridge::Update& u) { seen << u; });
        QCOMPARE(seen.size(), 1);  // synchronously, with the current value
        QVERIFY(!seen[0]);
        host.next = release("9.1.0");
        bridge.checkSilently();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1]->value("version").toString(), QStringLiteral("9.1.0"));
        QVERIFY(bridge.hasUpdate());
        QCOMPARE(bridge.badgeTooltip(), QStringLiteral("发现新版本 9.1.0，点击更新"));
        // A failed check changes nothing and tells nobody: the badge stays.
        host.checkError = QStringLiteral("网络错误");
        // ignoreMessage also fails the test if this warning is never logged.
        QTest::ignoreMessage(QtWarningMsg, "[updater] silent check failed: 网络错误");
        bridge.checkSilently();
        QCOMPARE(seen.size(), 2);
        QVERIFY(bridge.hasUpdate());
        // A check that finds nothing clears it.
        host.checkError.clear();
        host.next.reset();
        // The third value seen is the empty one; after unsubscribing, the next check reaches
        // nobody, so the count stays at three.
        bridge.checkSilently();
        QVERIFY(!bridge.hasUpdate());
        unsubscribe();
        bridge.checkSilently();
        QCOMPARE(seen.size(), 3);
    }

    void dialogOpensOnlyWhenAsked() {
        Host host;
        host.next = release("9.1.0");
        UpdateBridge bridge(host.services());
        bridge.showUpdateDialog();  // asked before anything is known: nothing to show
        QCOMPARE(bridge.dialogState(), QString());
        // After the early request is dismissed, a check that finds a release must still leave the
        // dialog closed.
        bridge.dismissUpdateDialog();
        bridge.checkSilently();
        QCOMPARE(bridge.dialogState(), QString());  // a background check never opens it
        bridge.showUpdateDialog();
        QVERIFY(bridge.isUpdateDialogRequested());
        QCOMPARE(bridge.dialogState(), QStringLiteral("update"));
        QCOMPARE(bridge.dialogTitle(), QStringLiteral("发现新版本 9.1.0"));
        QCOMPARE(bridge.dialogNotes(), QStringLiteral("notes of 9.1.0"));
        bridge.closeDialog();
        QCOMPARE(bridge.dialogState(), QString());
        QVERIFY(!bridge.isUpdateDialogRequested());
    }

    // Each row feeds an install failure message; the marker E_READONLY_INSTALL: anywhere in it
    // picks the read-only guide when the platform offers one, and otherwise the text after the
    // marker is shown behind 安装失败：, as in the last row.
    void installShowsProgressThenTheFailure_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("guide");  // the platform shows the read-only guide
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("shown");
        QTest::newRow("failure") << "下载更新失败" << true << "error" << "安装失败：下载更新失败";
        QTest::newRow("read-only, any message") << "E_READONLY_INSTALL:应用所在目录不可写入（/x）" << true << "readonly" << "";
        QTest::newRow("read-only marker inside") << "failed: E_READONLY_INSTALL:whatever" << true << "readonly" << "";
        QTest::newRow("read-only without the guide")
            << "E_READONLY_INSTALL:应用所在目录不可写入（/opt）" << false << "error" << "安装失败：应用所在目录不可写入（/opt）";
    }

    void installShowsProgressThenTheFailure() {
        QFETCH(QString, error);
        QFETCH(bool, guide);
        QFETCH(QString, state);
        QFETCH(QString, shown);
        Host host;
        host.readonlyGuide = guide;
        host.next = release("9.1.0");
        UpdateBridge bridge(host.services());
        // A release is found and the dialog opened first, the way a user reaches the install
        // button.
        bridge.checkSilently();
        bridge.showUpdateDialog();
        bridge.install();
        bridge.install();  // a second press while it runs starts nothing
        QCOMPARE(host.installs, 1);
        QCOMPARE(bridge.dialogState(), QStringLiteral("installing"));
        QCOMPARE(bridge.dialogTitle(), QStringLiteral("正在下载更新…"));
        // Before any Progress event the progress reads -1, not 0.
        QCOMPARE(bridge.progress(), -1.0);
        // Each event adds its downloaded bytes: 250 + 250 of 1000 gives 0.5.
        host.onEvent({{"event", "Progress"}, {"data", QJsonObject{{"downloaded", 250}, {"total", 1000}}}});
        host.onEvent({{"event", "Progress"}, {"data", QJsonObject{{"downloaded", 250}, {"total", 1000}}}});
        QCOMPARE(bridge.progress(), 0.5);
        host.failInstall(error);
        QCOMPARE(bridge.dialogState(), state);
        QCOMPARE(bridge.dialogError(), shown);
        bridge.closeDialog();
        QCOMPARE(bridge.dialogState(), QString());
        if (state == u"readonly") {
            // The guide comes back with every later opening: the location has not changed.
            bridge.showUpdateDialog();
            QCOMPARE(bridge.dialogState(), QStringLiteral("readonly"));
            QCOMPARE(bridge.dialogTitle(), QStringLiteral("需要先把「Lumova」移到「应用程序」"));
        }
    }
};

// Runs the test class under a core application with no GUI.
QTEST_GUILESS_MAIN(TestUpdateBridge)
#include "tst_updatebridge.moc"
