// The desktop host: the application menu, the tray, the about box, the update item, start at
// login and the command line's text answers.
#include "core/KeyValueStore.h"
#include "host/StartupOptions.h"
#include "host/WindowLifecycle.h"
#include "host/autostart/AutostartBridge.h"
#include "host/autostart/XdgAutostart.h"
#include "host/menu/AboutBox.h"
#include "host/menu/AppMenu.h"
#include "host/menu/AppTray.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumova;

namespace {

// Returns an empty array when the file cannot be opened, so a missing entry fails the content
// checks that follow.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds an AppMenu whose about, update and quit callbacks only count their calls, so a test can
// check which item ran what. Members are destroyed in reverse order, so the menu goes first and
// its callbacks never outlive the counters they capture.
struct MenuFixture {
    QWindow window;
    WindowLifecycle lifecycle;
    KeyValueStore store{QString()};
    int about = 0, updates = 0, quits = 0;
    // Held by pointer so barVisibilityIsKept can destroy this menu and build a second one on the
    // same store.
    std::unique_ptr<AppMenu> menu;

    // The window is handed to the lifecycle before the menu is built, because the menu's window
    // items act through that lifecycle.
    MenuFixture() {
        window.resize(400, 300);
        lifecycle.setWindow(&window);
        AppMenu::Services s;
        s.window = &lifecycle;
        s.about = [this] { ++about; };
        s.checkUpdate = [this] { ++updates; };
        s.quit = [this] { ++quits; };
        s.store = &store;
        menu = std::make_unique<AppMenu>(std::move(s));
    }
};

}  // namespace

// The menu, tray and about tests work on a QWindow or QQuickView without a shown main application
// window. The autostart and command-line tests only touch temporary folders and parsed argument
// lists.
class TestDesktopHost : public QObject {
    Q_OBJECT

private slots:
    // ---- application menu ---------------------------------------------------------------

    void menuTable() {
        MenuFixture f;
        // "-" is a separator; each item: text, id, role, shortcut.
        struct Item {
            // Role and key default to "none", so an item given only text and id expects no menu
            // role and, through keyBindings(UnknownKey), an empty shortcut list.
            const char* text;
            const char* id;
            QAction::MenuRole role = QAction::NoRole;
            QKeySequence::StandardKey key = QKeySequence::UnknownKey;
        };
        // Only the "-" text marks a separator; its empty id is never compared.
        const Item sep{"-", ""};
        // Order matters: menus and items are matched by index against both the native menus and
        // the in-window model. The update item's role depends on whether the bar is drawn in the
        // window.
        const QList<QPair<QString, QList<Item>>> expected{
            {"Lumova",
             {{"关于Lumova", "about", QAction::AboutRole},
              {"检查更新", "check-update", AppMenu::inWindow() ? QAction::NoRole : QAction::ApplicationSpecificRole},
              sep,
              {"隐藏Lumova", "hide"},
              {"隐藏其他", "hide-others"},
              {"全部显示", "show-all"},
              sep,
              {"退出Lumova", "quit", QAction::QuitRole, QKeySequence::Quit}}},
            {"文件", {{"新建对话", "new-chat"}, sep, {"关闭窗口", "close-window", QAction::NoRole, QKeySequence::Close}}},
            {"编辑",
             {{"撤销", "undo", QAction::NoRole, QKeySequence::Undo},
              {"重做", "redo", QAction::NoRole, QKeySequence::Redo},
              sep,
              {"剪切", "cut", QAction::NoRole, QKeySequence::Cut},
              {"复制", "copy", QAction::NoRole, QKeySequence::Copy},
              {"粘贴", "paste", QAction::NoRole, QKeySequence::Paste},
              {"全选", "select-all", QAction::NoRole, QKeySequence::SelectAll}}},
            {"视图", {{"进入全屏", "fullscreen", QAction::NoRole, QKeySequence::FullScreen}}},
            {"窗口", {{"最小化", "minimize"}, {"缩放", "zoom"}, sep, {"全部置于顶层", "bring-all-to-front"}}},
            {"帮助", {{"关于Lumova", "about"}, {"检查更新", "check-update"}}},
        };
        const QList<QMenu*> menus = f.menu->menus();
        QCOMPARE(menus.size(), expected.size());
        // The model feeds the in-window bar and must list the same menus, in the same order, as
        // the native ones.
        const QVariantList model = f.menu->model();
        QCOMPARE(model.size(), expected.size());
        for (int m = 0; m < menus.size(); ++m) {
            QCOMPARE(menus[m]->title(), expected[m].first);
            QVERIFY(menus[m]->isEnabled());
            const QList<QAction*> actions = menus[m]->actions();
            const QVariantList items = model[m].toMap().value("items").toList();
            QCOMPARE(actions.size(), expected[m].second.size());
            QCOMPARE(items.size(), actions.size());
            for (int i = 0; i < actions.size(); ++i) {
                const Item& want = expected[m].second[i];
                QAction* a = actions[i];
                // A label such as "<menu title> #1" names the failing item, because QVERIFY2 on a
                // role or separator otherwise reports no position.
                const QString where = QStringLiteral("%1 #%2").arg(expected[m].first).arg(i);
                if (QByteArray(want.text) == "-") {
                    QVERIFY2(a->isSeparator(), qPrintable(where));
                    QVERIFY(items[i].toMap().value("separator").toBool());
                    continue;
                }
                QCOMPARE(a->text(), QString::fromUtf8(want.text));
                QCOMPARE(a->objectName(), QString::fromLatin1(want.id));
                QVERIFY2(a->menuRole() == want.role, qPrintable(where));
                // Compares the whole list of platform bindings, not just the first, so an extra or
                // missing binding fails.
                QCOMPARE(a->shortcuts(), QKeySequence::keyBindings(want.key));
                // The in-window bar draws the same actions.
                QCOMPARE(items[i].toMap().value("action").value<QObject*>(), a);
            }
        }
        // No custom item has a shortcut.
        QVERIFY(f.menu->action("new-chat")->shortcut().isEmpty());
        QVERIFY(f.menu->action("check-update")->shortcut().isEmpty());
    }

    void menuItemsRun() {
        MenuFixture f;
        QSignalSpy newChat(f.menu.get(), &AppMenu::newChatRequested);
        // Disabled until the session says otherwise: choosing it does nothing.
        QVERIFY(!f.menu->action("new-chat")->isEnabled());
        // QAction::trigger on a disabled action emits nothing, which is what the count of 0
        // checks.
        f.menu->action("new-chat")->trigger();
        QCOMPARE(newChat.count(), 0);
        f.menu->setNewChatEnabled(true);
        f.menu->action("new-chat")->trigger();
        QCOMPARE(newChat.count(), 1);
        // Turning it off again must disable the action, not only stop the signal.
        f.menu->setNewChatEnabled(false);
        QVERIFY(!f.menu->action("new-chat")->isEnabled());

        // Both "检查更新" and both "关于Lumova" items run the same thing.
        QCOMPARE(f.menu->actions("check-update").size(), 2);
        // Two actions share each of these ids (application menu and help menu). Triggering both
        // must reach the same callback twice.
        for (QAction* a : f.menu->actions("check-update")) a->trigger();
        QCOMPARE(f.updates, 2);
        for (QAction* a : f.menu->actions("about")) a->trigger();
        QCOMPARE(f.about, 2);
        f.menu->action("quit")->trigger();
        QCOMPARE(f.quits, 1);
    }

    void windowItems() {
        MenuFixture f;
        f.window.show();
        // Hide and show need a platform window, so the test waits until the window is really
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Closing the main window hides it (the process lives on).
        f.menu->action("close-window")->trigger();
        QVERIFY(!f.window.isVisible());
        // The window still has its native handle: closing through the menu hides it instead of
        // destroying it.
        QVERIFY(f.window.handle());
        f.menu->action("show-all")->trigger();
        QVERIFY(f.window.isVisible());
        f.menu->action("hide")->trigger();
        QVERIFY(!f.window.isVisible());
        f.menu->action("show-all")->trigger();
        QVERIFY(f.window.isVisible());
        // The same item toggles the full-screen state on and off.
        f.menu->action("fullscreen")->trigger();
        QVERIFY(f.window.windowStates() & Qt::WindowFullScreen);
        f.menu->action("fullscreen")->trigger();
        QVERIFY(!(f.window.windowStates() & Qt::WindowFullScreen));
    }

    // The edit items act on the focused text field; with focus elsewhere they do nothing.
    void editItemsActOnFocusedField() {
        MenuFixture f;
        QQuickView view;
        view.resize(240, 120);
        QQmlComponent component(view.engine());
        // A focusable text field and a plain item are used, so the edit items can be checked both
        // with and without a text field in focus.
        component.setData("import QtQuick\n"
                          "Item { TextInput { objectName: 'field'; width: 200; height: 30; text: 'hello world' }\n"
                          "       Rectangle { objectName: 'other'; y: 60; width: 20; height: 20 } }",
                          QUrl());
        auto* root = qobject_cast<QQuickItem*>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setParentItem(view.contentItem());
        auto* field = root->findChild<QQuickItem*>("field");
        view.show();
        view.requestActivate();
        // Focus only reaches the field once the view is the active window.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        field->forceActiveFocus();
        // Focus changes arrive through the event loop, hence the polling compare.
        QTRY_COMPARE(QGuiApplication::focusObject(), field);

        auto run = [&](const char* id) { f.menu->action(QString::fromLatin1(id))->trigger(); };
        run("select-all");
        QCOMPARE(field->property("selectedText").toString(), QStringLiteral("hello world"));
        run("copy");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello world"));
        // Select-all took the whole text, so cut leaves the field empty and puts the text on the
        // clipboard.
        run("cut");
        QCOMPARE(field->property("text").toString(), QString());
        run("paste");
        // Two pastes of the copied text append it twice, giving "hello worldhello world".
        run("paste");
        QCOMPARE(field->property("text").toString(), QStringLiteral("hello worldhello world"));
        // Undo takes back only the last paste, leaving one copy of the text.
        run("undo");
        QCOMPARE(field->property("text").toString(), QStringLiteral("hello world"));
        run("redo");
        QCOMPARE(field->property("text").toString(), QStringLiteral("hello worldhello world"));

        // Focus on something that is not a text field: the items leave the field alone.
        auto* other = root->findChild<QQuickItem*>("other");
        other->forceActiveFocus();
        // With a non-text item focused, select-all and cut must leave the field's text as it was.
        QTRY_COMPARE(QGuiApplication::focusObject(), other);
        run("select-all");
        run("cut");
        QCOMPARE(field->property("text").toString(), QStringLiteral("hello worldhello world"));
        // QQmlComponent::create leaves the object with the caller, so the root is deleted before
        // the view goes.
        delete root;
    }

    void barVisibilityIsKept() {
        MenuFixture f;
        QVERIFY(f.menu->barVisible());
        QSignalSpy changed(f.menu.get(), &AppMenu::barVisibleChanged);
        f.menu->setBarVisible(false);
        QCOMPARE(changed.count(), 1);
        // Read back by the next start.
        f.menu.reset();
        // Only the store is given; the new menu must read the hidden bar state from it.
        AppMenu::Services s;
        s.store = &f.store;
        AppMenu again(std::move(s));
        QVERIFY(!again.barVisible());
    }

    // ---- tray ---------------------------------------------------------------------------

    void trayClick_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("shows");
        // Only a plain left click shows the window; every other activation reason leaves it
        // hidden.
        QTest::newRow("left click") << int(QSystemTrayIcon::Trigger) << true;
        QTest::newRow("right click") << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
        QTest::newRow("other") << int(QSystemTrayIcon::Unknown) << false;
    }
    void trayClick() {
        QFETCH(int, reason);
        QFETCH(bool, shows);
        QWindow window;
        window.resize(300, 200);
        WindowLifecycle lifecycle;
        lifecycle.setWindow(&window);
        AppTray tray(&lifecycle);
        // Offscreen there is no tray: no icon, and nothing else breaks.
        QCOMPARE(tray.icon() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
        if (tray.icon()) {
            QCOMPARE(tray.icon()->objectName(), QStringLiteral("main-tray"));
            QCOMPARE(tray.icon()->toolTip(), QStringLiteral("Lumova"));
        }
        QVERIFY(!AppTray::trayIcon().isNull());
        QVERIFY(!window.isVisible());
        // The reason travels through the data table as an int and is cast back here.
        tray.handleActivation(QSystemTrayIcon::ActivationReason(reason));
        QCOMPARE(window.isVisible(), shows);
        // Lifted above other windows without staying pinned on top.
        QVERIFY(!(window.flags() & Qt::WindowStaysOnTopHint));
    }

    // ---- about and update ---------------------------------------------------------------

    void rightsYear_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("year");
        // Builds a UTC time in milliseconds since the epoch, so the rows do not depend on the
        // local time zone.
        auto at = [](int y, int m, int d, int h = 0) {
            return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC).toMSecsSinceEpoch();
        };
        QTest::newRow("epoch") << qint64(0) << 1970;
        QTest::newRow("mid-year") << at(2026, 6, 1) << 2026;
        // Counting whole 365-day periods would already say 2027 here (leap days add up).
        QTest::newRow("late December") << at(2026, 12, 31, 23) << 2026;
        QTest::newRow("new year") << at(2027, 1, 1) << 2027;
        QTest::newRow("leap day") << at(2028, 2, 29) << 2028;
        // One day before the epoch. The expected year is not 1969, so a clock set before 1970 must
        // not show a year from before then.
        QTest::newRow("clock before 1970") << qint64(-86400000) << 2026;
    }
    void rightsYear() {
        QFETCH(qint64, ms);
        QFETCH(int, year);
        QCOMPARE(AboutBox::rightsYear(ms), year);
    }

    void aboutBoxShowsVersionBuildAndNotice() {
        // A fixed start time keeps the expected notice year independent of the real clock.
        const qint64 start = QDateTime(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        AboutBox about(start);
        QVERIFY(about.text().contains(QStringLiteral("版本 1.0.0")));
        QVERIFY(about.text().contains(QStringLiteral("构建 ")));
        QVERIFY(about.text().contains(QStringLiteral("© 2026 Lumova")));
        about.show();
        QMessageBox* box = about.box();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("关于Lumova"));
        QCOMPARE(box->text(), about.text());
        // Saves a picture of the box only when the variable names a folder.
        if (const QString dir = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR"); !dir.isEmpty())
            box->grab().save(dir + "/about-box.png");
        about.show();  // once open, shown again rather than twice
        QCOMPARE(about.box(), box);
        box->close();
        // The box pointer is cleared through the event loop after closing, so it is polled.
        QTRY_VERIFY(!about.box());
    }

    // ---- start at login -----------------------------------------------------------------

    void autostartRoundTrip() {
        QTemporaryDir home;
        const QString dir = home.filePath("config/autostart");  // made on first use
        XdgAutostart autostart(dir, "/opt/Lumova/lumova", "app.lumova.Lumova");
        QVERIFY(!autostart.isAutoStartEnabled());
        QCOMPARE(autostart.setAutoStart(false), std::nullopt);  // nothing to remove is fine

        // A result without a value means success; a value carries the error text.
        QCOMPARE(autostart.setAutoStart(true), std::nullopt);
        QCOMPARE(autostart.entryPath(), dir + "/app.lumova.Lumova.desktop");
        const QByteArray entry = readAll(autostart.entryPath());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nExec=/opt/Lumova/lumova --autostart\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        QVERIFY(autostart.isAutoStartEnabled());
        // Exactly one file may be in the folder: the entry, with nothing else written beside it.
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"app.lumova.Lumova.desktop"});

        // Switched off by the desktop's own settings.
        QFile file(autostart.entryPath());
        QVERIFY(file.open(QIODevice::Append));
        // Appending the hidden key makes the same file count as switched off.
        file.write("Hidden=true\n");
        file.close();
        QVERIFY(!autostart.isAutoStartEnabled());
        // Enabling again rewrites the entry, which removes the appended key.
        QCOMPARE(autostart.setAutoStart(true), std::nullopt);  // written afresh
        QVERIFY(autostart.isAutoStartEnabled());

        QCOMPARE(autostart.setAutoStart(false), std::nullopt);
        QVERIFY(!QFile::exists(autostart.entryPath()));
        QVERIFY(!autostart.isAutoStartEnabled());

        // The bridge the views use: errors as text, neutral answers without a service.
        AutostartBridge bridge(&autostart);
        QCOMPARE(bridge.setAutoStart(true), QString());
        QVERIFY(bridge.isAutoStartEnabled());
        QCOMPARE(bridge.setAutoStart(false), QString());
        // Without an autostart service, the bridge reports off and accepts a change with no error
        // text.
        AutostartBridge none(nullptr);
        QVERIFY(!none.isAutoStartEnabled());
        QCOMPARE(none.setAutoStart(true), QString());
    }

    // The program's path is the one outside value in the file: quoted and escaped by the rules
    // of the Exec key, never able to add lines or arguments of its own.
    void autostartExecLine_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/lumova" << "/usr/bin/lumova --autostart";
        QTest::newRow("space") << "/opt/My Apps/lumova" << "\"/opt/My Apps/lumova\" --autostart";
        // Inside quotes, "$" and "`" get a backslash, and the Exec string rules then double that
        // backslash. So "$" reaches the file as two backslashes followed by "$".
        QTest::newRow("shell characters") << "/a/$(x);b`c`" << "\"/a/\\\\$(x);b\\\\`c\\\\`\" --autostart";
        QTest::newRow("quote and backslash") << "/a\"b\\c" << "\"/a\\\\\"b\\\\\\\\c\" --autostart";
        // A "%" is doubled so the launcher does not read "%U" as a field code.
        QTest::newRow("field code") << "/a/%U/lumova" << "/a/%%U/lumova --autostart";
        QTest::newRow("non-ASCII") << "/home/用户/lumova" << "/home/用户/lumova --autostart";
        // An empty expected line means the program path is refused, since a line break would start
        // a new key.
        QTest::newRow("newline") << "/a\nExec=/bin/evil" << "";
        QTest::newRow("carriage return") << "/a\rb" << "";
    }
    void autostartExecLine() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostart::execLine(program, {"--autostart"}), exec);
        // Only refused paths go further: writing the entry must fail and leave no file behind.
        if (!exec.isEmpty()) return;
        QTemporaryDir home;
        XdgAutostart autostart(home.path(), program, "app.lumova.Lumova");
        QVERIFY(autostart.setAutoStart(true).has_value());
        QVERIFY(!QFile::exists(autostart.entryPath()));
    }

    void autostartFolderUnwritable_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("a file where the folder goes") << false;
    }
    void autostartFolderUnwritable() {
        QFETCH(bool, readOnly);
        QTemporaryDir home;
        const QString dir = home.filePath("autostart");
        if (readOnly) {
            // The superuser can write to a read-only folder, so that row would not fail as
            // expected.
            if (::geteuid() == 0) QSKIP("permissions do not stop the superuser");
            QVERIFY(QDir().mkpath(dir));
            // Mode 0555 lets the folder be read and entered but not written.
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0555) == 0);
        } else {
            // A regular file at the folder's path keeps the folder from being created.
            QFile blocker(dir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        XdgAutostart autostart(dir, "/usr/bin/lumova", "app.lumova.Lumova");
        const auto error = autostart.setAutoStart(true);
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
        QVERIFY(!autostart.isAutoStartEnabled());
        AutostartBridge bridge(&autostart);
        // The bridge turns the failure into non-empty text.
        QVERIFY(!bridge.setAutoStart(true).isEmpty());
        // Restores write permission so QTemporaryDir can remove the folder afterwards.
        if (readOnly) ::chmod(QFile::encodeName(dir).constData(), 0755);
    }

    // ---- command line -------------------------------------------------------------------

    void helpAndVersion() {
        // Fixed endpoints are passed so parsing does not depend on built-in service addresses.
        const ServiceEndpoints builtIn{QUrl("https://api.example"), QUrl("wss://rt.example/ws")};
        const auto version = StartupOptions::parse({"lumova", "--version"}, {}, builtIn);
        QVERIFY(version.errors.isEmpty());
        QVERIFY(version.exitText.startsWith("Lumova 1.0.0 (build "));
        const auto help = StartupOptions::parse({"lumova", "--help"}, {}, builtIn);
        QVERIFY(help.exitText.contains("--service-url"));
        QVERIFY(help.exitText.contains("--version"));
        // Without --help or --version there is no exit text, so the program would go on to start.
        QVERIFY(StartupOptions::parse({"lumova"}, {}, builtIn).exitText.isEmpty());
    }
};

// Runs every private slot in turn; each _data slot supplies the rows of the test with the same
// name.
QTEST_MAIN(TestDesktopHost)
#include "tst_desktophost.moc"
