// The settings dialog's general and about tabs with the host faked: opening on a tab, theme and
// font size applied live, start at login when the host refuses, the folder picker, clearing data
// (the session and the settings stay), and the update check and install paths.
#include "core/ConfirmDialog.h"
#include "core/KeyValueStore.h"
#include "core/SystemAppearance.h"
#include "settings/SettingsStore.h"
#include "settings/ThemeStore.h"
#include "settings/dialog/AboutController.h"
#include "settings/dialog/SettingsDialog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumova;

namespace {

// The fake host records what the dialog asked for and scripts what it answers. The Failure fields
// go to the completion callbacks unchanged. An empty optional means success, and a set but empty
// text means a failure with no message. pendingQuery keeps the dialog's auto-start query callback,
// so a test decides when the answer arrives, or whether it arrives at all.
struct Host {
    std::optional<bool> autoStartAnswer;
    std::function<void(std::optional<bool>)> pendingQuery;
    SettingsDialog::Failure setFailure;
    QList<bool> setCalls;
    // An empty string handed back as the picked folder is how the fake reports a cancelled picker.
    QString picked;
    SettingsDialog::Failure pickFailure;
    // Holds the folder the dialog passed as the picker's starting point, so a test can check that
    // it starts from the current save directory.
    QString pickStartedAt;
};

// Members are initialized in declaration order, so dir must come before kv, kv before the two
// stores, and appearance before theme. Moving one of them up would hand a constructor an object
// that is not yet built. QTemporaryDir cannot be copied, so neither can Fixture, and the this
// pointer captured by the service lambdas stays valid while dialog lives. dialog is destroyed
// first because it is declared last.
struct Fixture {
    QTemporaryDir dir;
    KeyValueStore kv{dir.filePath("kv.json")};
    SettingsStore settings{&kv, "wss://rt.example/"};
    // The tests bear out that true is the dark system appearance: following the system gives
    // "dark" until set(false) turns it light.
    FixedAppearance appearance{true};
    ThemeStore theme{&kv, &appearance};
    ConfirmDialog confirm{nullptr};
    Host host;
    std::unique_ptr<SettingsDialog> dialog;

    // With false, both auto-start services stay unset, and the dialog sees a host that cannot do
    // auto-start.
    explicit Fixture(bool withAutoStart = true) {
        SettingsDialog::Services s;
        s.settings = &settings;
        s.theme = &theme;
        s.confirm = &confirm;
        // The picker answers synchronously, inside pickSaveDirectory, so a test can check the
        // outcome on the very next line.
        s.pickFolder = [this](const QString& current, QObject*, auto done) {
            host.pickStartedAt = current;
            done(host.picked, host.pickFailure);
        };
        if (withAutoStart) {
            // The query is deliberately left unanswered here; the stored callback lets a test
            // answer late, after close, or never.
            s.queryAutoStart = [this](QObject*, auto done) { host.pendingQuery = done; };
            s.setAutoStart = [this](bool on, QObject*, auto done) {
                host.setCalls << on;
                done(host.setFailure);
            };
        }
        // Moving the services into the dialog hands it the lambdas; they capture this, which the
        // member order above keeps valid for the dialog's whole life.
        dialog = std::make_unique<SettingsDialog>(std::move(s));
    }
};

}  // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    // Before any open, the tab is "general". Opening with a known tab switches to it and emits
    // tabActivated. Opening again while already open, with an unknown name, neither switches nor
    // emits. Reopening with no name keeps the last tab and emits it again.
    void openingOnTabs() {
        Fixture f;
        QSignalSpy activated(f.dialog.get(), &SettingsDialog::tabActivated);
        QCOMPARE(f.dialog->activeTab(), QString("general"));
        f.dialog->open("workspace");
        QVERIFY(f.dialog->isOpen());
        QCOMPARE(f.dialog->activeTab(), QString("workspace"));
        // takeFirst consumes the emission, so the isEmpty check below sees only what the ignored
        // open did.
        QCOMPARE(activated.takeFirst().first().toString(), QString("workspace"));
        f.dialog->open("nonsense");  // already open, unknown tab: nothing changes
        QCOMPARE(f.dialog->activeTab(), QString("workspace"));
        QVERIFY(activated.isEmpty());
        f.dialog->selectTab("account");
        QCOMPARE(activated.takeFirst().first().toString(), QString("account"));
        f.dialog->close();
        f.dialog->open();  // reopened without a tab: the last one, refreshed
        QCOMPARE(f.dialog->activeTab(), QString("account"));
        QCOMPARE(activated.takeFirst().first().toString(), QString("account"));
    }

    // Applying the stored mode first brings the theme store in step with the settings before the
    // dialog changes anything.
    void themeAndFontApplyLive() {
        Fixture f;
        f.theme.applyThemeMode(f.settings.themeMode());
        QCOMPARE(f.theme.theme(), QString("dark"));
        f.dialog->chooseThemeMode("light");
        QCOMPARE(f.settings.themeMode(), QString("light"));
        QCOMPARE(f.theme.theme(), QString("light"));
        QVERIFY(!f.theme.followingSystem());
        f.dialog->chooseThemeMode("system");
        QCOMPARE(f.theme.theme(), QString("dark"));
        QVERIFY(f.theme.followingSystem());
        f.appearance.set(false);  // the system turns light: followed live
        QCOMPARE(f.theme.theme(), QString("light"));
        // An unknown mode must not be stored; "system", the previous choice, stays.
        f.dialog->chooseThemeMode("sepia");
        QCOMPARE(f.settings.themeMode(), QString("system"));

        f.dialog->chooseFontSize("large");
        QCOMPARE(f.settings.fontSize(), QString("large"));
        // QCOMPARE on doubles compares fuzzily, so these scale factors need not be bit-exact.
        QCOMPARE(f.theme.fontScale(), 1.15);
        f.dialog->chooseFontSize("small");
        QCOMPARE(f.theme.fontScale(), 0.88);
    }

    // Opening asks the host, and a "true" answer is copied into the store. A refusal with text
    // shows that text, and a refusal with an empty text shows the generic message. In both cases
    // the store keeps its value. Only an empty Failure, after reset(), lets the stored value
    // change.
    void autoStart() {
        Fixture f;
        f.dialog->open();
        QVERIFY(f.host.pendingQuery);
        f.host.pendingQuery(true);  // the host says it is on: the store follows
        QCOMPARE(f.settings.autoStart(), true);

        f.host.setFailure = QString("权限不足");
        f.dialog->toggleAutoStart(false);
        // A single recorded call shows the refused toggle reached the host once, and the store was
        // then left alone.
        QCOMPARE(f.host.setCalls, QList<bool>{false});
        QCOMPARE(f.settings.autoStart(), true);  // unchanged after the refusal
        QCOMPARE(f.dialog->alertText(), QString("权限不足"));
        // The alert is dismissed before each new toggle, so every alertText check sees only the
        // latest failure.
        f.dialog->dismissAlert();
        f.host.setFailure = QString();
        f.dialog->toggleAutoStart(false);
        QCOMPARE(f.dialog->alertText(), QString("设置开机启动失败"));
        f.dialog->dismissAlert();
        f.host.setFailure.reset();
        f.dialog->toggleAutoStart(false);
        QCOMPARE(f.settings.autoStart(), false);
    }

    // The callback is copied before close and called afterwards; the dialog must ignore it, so the
    // store keeps its false default.
    void autoStartAnswerAfterCloseDropped() {
        Fixture f;
        f.dialog->open();
        auto answer = f.host.pendingQuery;
        f.dialog->close();
        answer(true);
        QCOMPARE(f.settings.autoStart(), false);
        f.host.pendingQuery = {};
        // Clearing pendingQuery first means any new query made by this open would show up as a set
        // callback.
        f.dialog->open();  // asked only on the first showing
        QVERIFY(!f.host.pendingQuery);
    }

    // With no auto-start services, the control reports itself unavailable and a toggle leaves the
    // store untouched.
    void withoutAutoStartHost() {
        Fixture f(false);
        QVERIFY(!f.dialog->autoStartAvailable());
        f.dialog->open();
        f.dialog->toggleAutoStart(true);
        QCOMPARE(f.settings.autoStart(), false);
    }

    void saveFolder() {
        Fixture f;
        f.host.picked = "/home/u/交付";
        f.dialog->pickSaveDirectory();
        // No save folder has been chosen yet, so the picker starts from an empty path.
        QCOMPARE(f.host.pickStartedAt, QString());
        QCOMPARE(f.settings.saveDir(), QString("/home/u/交付"));
        f.host.picked.clear();  // cancelled: kept
        f.dialog->pickSaveDirectory();
        QCOMPARE(f.host.pickStartedAt, QString("/home/u/交付"));
        QCOMPARE(f.settings.saveDir(), QString("/home/u/交付"));
        // An empty text rather than an empty optional makes this a failure, so the generic alert
        // is shown.
        f.host.pickFailure = QString();
        f.dialog->pickSaveDirectory();
        QCOMPARE(f.dialog->alertText(), QString("选择目录失败"));
        f.dialog->restoreDefaultSaveDirectory();
        // Restoring the default stores the empty string, the same value as before any folder was
        // picked.
        QCOMPARE(f.settings.saveDir(), QString());
    }

    // Declining the confirmation must neither request a reload nor remove anything. Accepting it
    // requests one reload, closes the dialog, and removes only the chat entry. The auth entry and
    // all three settings survive.
    void clearDataKeepsSessionAndSettings() {
        Fixture f;
        f.kv.setItem("tarnel-auth", R"({"state":{"user":{"id":"u"}},"version":0})");
        f.kv.setItem("tarnel-chat", R"({"state":{"currentConversationId":"c9"},"version":0})");
        f.dialog->chooseThemeMode("light");
        f.dialog->chooseFontSize("small");
        f.host.picked = "/save";
        f.dialog->pickSaveDirectory();
        f.dialog->open();
        // The spy is made after setup, so the theme and font changes above are not counted as
        // reloads.
        QSignalSpy reload(&f.theme, &ThemeStore::reloadRequested);

        f.dialog->clearData();
        QVERIFY(f.confirm.isOpen());
        QCOMPARE(f.confirm.title(), QString("清除数据"));
        QCOMPARE(f.confirm.message(), QString("确定要清除所有本地对话记录吗？此操作不可恢复。"));
        f.confirm.answer(false);
        QCOMPARE(reload.count(), 0);
        QVERIFY(f.kv.contains("tarnel-chat"));

        f.dialog->clearData();
        f.confirm.answer(true);
        QCOMPARE(reload.count(), 1);
        QVERIFY(!f.dialog->isOpen());
        // A fresh store over the same file proves the removal and the kept values were written to
        // disk, not only held in memory.
        KeyValueStore after(f.dir.filePath("kv.json"));
        QVERIFY(!after.contains("tarnel-chat"));
        QVERIFY(after.contains("tarnel-auth"));
        SettingsStore reread(&after, "wss://rt.example/");
        QCOMPARE(reread.themeMode(), QString("light"));
        QCOMPARE(reread.fontSize(), QString("small"));
        QCOMPARE(reread.saveDir(), QString("/save"));
    }

    void updateCheck_data() {
        QTest::addColumn<int>("outcome");  // 0 none, 1 update, 2 failure, 3 no updater
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no update") << 0 << "none" << "检查更新" << "当前没有可用的更新。";
        // An available update produces no result message; it shows through hasUpdate and
        // updateVersion instead.
        QTest::newRow("update") << 1 << "" << "" << "";
        QTest::newRow("failure") << 2 << "error" << "检查更新失败" << "检查更新失败：网络错误";
        QTest::newRow("no updater") << 3 << "error" << "检查更新失败" << "检查更新失败：此版本暂不支持自动更新";
    }
    void updateCheck() {
        QFETCH(int, outcome);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        std::function<void(Result<std::optional<UpdateInfo>>)> pending;
        AboutController::Services s;
        s.version = "1.0.0";
        // Without a checkForUpdate service (outcome 3), the check fails at once with the error
        // row, never enters checking, and pending stays empty.
        if (outcome != 3) s.checkForUpdate = [&](QObject*, auto done) { pending = done; };
        AboutController about(s);
        about.checkForUpdate();
        if (outcome != 3) {
            QVERIFY(about.checking());
            about.checkForUpdate();  // a second press while checking does nothing
            if (outcome == 0) pending(std::optional<UpdateInfo>());
            if (outcome == 1) pending(std::optional<UpdateInfo>(UpdateInfo{"1.1.0", "修复若干问题"}));
            // The ApiError converts to the failure side of the Result, and its message is appended
            // after the failure prefix seen in the row.
            if (outcome == 2) pending(ApiError{0, "网络错误"});
        }
        QVERIFY(!about.checking());
        QCOMPARE(about.hasUpdate(), outcome == 1);
        QCOMPARE(about.resultKind(), kind);
        QCOMPARE(about.resultTitle(), title);
        QCOMPARE(about.resultText(), text);
        if (outcome == 1) QCOMPARE(about.updateVersion(), QString("1.1.0"));
    }

    void install_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << false << "" << "success" << "更新完成，应用即将重启";
        // A message starting with E_READONLY_INSTALL is replaced by a fixed explanation; any other
        // message is shown after the install-failure prefix.
        QTest::newRow("read-only place") << true << "E_READONLY_INSTALL: /Volumes/x" << "error"
                                         << "应用是从安装镜像或临时位置运行的，无法自动更新。\n"
                                            "请退出Lumova，把「Lumova」拖入「应用程序」文件夹，再从「应用程序」打开后重新更新（一次即可，之后自动更新恢复正常）。";
        QTest::newRow("other failure") << true << "磁盘已满" << "error" << "安装失败：磁盘已满";
    }
    void install() {
        QFETCH(bool, fails);
        QFETCH(QString, message);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        AboutController::Services s;
        // Both fakes answer synchronously, so the check has found version 2.0.0 before
        // installUpdate runs.
        s.checkForUpdate = [](QObject*, auto done) { done(std::optional<UpdateInfo>(UpdateInfo{"2.0.0", {}})); };
        s.installUpdate = [&](QObject*, auto done) {
            // fails and message are captured by reference; this works because the lambda only runs
            // inside this test.
            done(fails ? AboutController::Failure(message) : std::nullopt);
        };
        AboutController about(s);
        // No update is known before a check, so the install request is ignored and no result is
        // set.
        about.installUpdate();  // nothing known yet: nothing happens
        QCOMPARE(about.resultKind(), QString());
        about.checkForUpdate();
        about.installUpdate();
        QVERIFY(!about.installing());
        QCOMPARE(about.resultKind(), kind);
        QCOMPARE(about.resultText(), text);
        // closeResult clears the result kind back to the empty string.
        about.closeResult();
        QCOMPARE(about.resultKind(), QString());
    }

    void linksOpenOnlyWeb() {
        QStringList opened;
        AboutController::Services s;
        s.serviceBase = "https://svc.example";
        s.openUrl = [&](const QUrl& url) { opened << url.toString(); return true; };
        AboutController about(s);
        // Seven links, the same count builtInLinks returns in the rules test.
        QCOMPARE(about.links().size(), 7);
        QVERIFY(about.openLink("https://svc.example/docs/oss"));
        QVERIFY(!about.openLink("javascript:alert(1)"));
        QVERIFY(!about.openLink("file:///etc/passwd"));
        QVERIFY(!about.openLink("mailto:a@b.c"));
        // Only absolute http(s) links are opened. The javascript, file, mailto and relative links
        // are refused without calling openUrl, as the single entry in opened shows.
        QVERIFY(!about.openLink("/docs/terms"));
        QCOMPARE(opened, QStringList{"https://svc.example/docs/oss"});
    }
};

// The test runs with a QCoreApplication only, so the dialog and controllers are driven without
// widgets.
QTEST_GUILESS_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
