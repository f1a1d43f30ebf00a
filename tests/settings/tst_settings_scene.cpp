// Every tab of the settings dialog in a scene against lumova-service, light and dark, wide and
// narrow: the tab content is there and filled, theme and font size change live from the general
// tab, the workspace tiles, the usage charts and heat map, the about links. With
// LUMOVA_SCREENSHOT_DIR set, each tab is saved as a PNG.
#include "ClientFixture.h"
#include "SceneSupport.h"
#include "ServiceProcess.h"
#include "core/ConfirmDialog.h"
#include "core/SystemAppearance.h"
#include "core/Toasts.h"
#include "settings/SettingsStore.h"
#include "settings/ThemeStore.h"
#include "settings/dialog/AboutController.h"
#include "settings/dialog/AccountController.h"
#include "settings/dialog/SettingsDialog.h"
#include "settings/dialog/UsageController.h"
#include "settings/dialog/WorkspaceController.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QDateTime>
#include <QFont>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChartsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_Settings_DialogPlugin)

using namespace lumova;
using lumova::test::loadScene;
using lumova::test::saveScreenshot;
using lumova::test::ServiceClientBase;
using lumova::test::ServiceProcess;

namespace {

// Walks the tree depth-first and returns the first item whose objectName matches and that reports
// itself visible. A matching item that is not visible is passed over, but its children are still
// searched. It returns nullptr when nothing matches, and the absence checks rely on that.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// The stores and controllers behind the settings page, signed in to the service on ws_default.
// Members are built in declaration order, so the engine and window come last and are destroyed
// first, before the dialog and the controllers they show.
struct Scene : ServiceClientBase {
    FixedAppearance appearance;
    SettingsStore settings{&kv, "ws://127.0.0.1:9/"};
    ThemeStore theme{&kv, &appearance};
    Toasts toasts{&clock};
    ConfirmDialog confirm{nullptr};
    std::unique_ptr<SettingsDialog> dialog;
    std::unique_ptr<AboutController> about;
    std::unique_ptr<AccountController> account;
    std::unique_ptr<WorkspaceController> workspaces;
    std::unique_ptr<UsageController> usage;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

    // The fake clock starts at the real current time because Toasts and UsageController read it,
    // and usage data from the service is dated against it.
    Scene(ServiceProcess& service, bool dark) : appearance(dark) {
        clock.setNow(QDateTime::currentMSecsSinceEpoch());
        connectTo(service.baseUrl());
        // Sign-in comes before the theme is stored and applied, and both come before show(), so
        // the window opens in the requested theme.
        signIn(service.signInDemoSession(), "ws_default");
        settings.setThemeMode(dark ? "dark" : "light");
        theme.applyThemeMode(settings.themeMode());
        // Each Services struct is filled field by field and moved into its controller; a field
        // that is not set keeps its default.
        SettingsDialog::Services s;
        s.settings = &settings;
        s.theme = &theme;
        s.confirm = &confirm;
        dialog = std::make_unique<SettingsDialog>(std::move(s));
        AboutController::Services a;
        a.api = api.get();
        a.serviceBase = service.baseUrl().toString();
        a.version = "1.0.0";
        about = std::make_unique<AboutController>(std::move(a));
        AccountController::Services c;
        c.api = api.get();
        c.auth = &auth;
        c.toasts = &toasts;
        account = std::make_unique<AccountController>(std::move(c));
        workspaces = std::make_unique<WorkspaceController>(
            WorkspaceController::Services{api.get(), &auth, &toasts, &confirm});
        // The usage controller gets only the API and the clock.
        usage = std::make_unique<UsageController>(api.get(), &clock);
        // Switching tabs fetches data only for the account tab (fill) and the workspace tab
        // (reload); other tab names do nothing here.
        QObject::connect(dialog.get(), &SettingsDialog::tabActivated, dialog.get(), [this](const QString& tab) {
            if (tab == u"account") account->fill();
            if (tab == u"workspace") workspaces->reload();
        });
    }
    // Width and height replace %1 and %2 in the inline QML, whose window colour is bound to
    // Theme.bg. Returns false if loadScene gave no window or the window was never exposed.
    bool show(int width, int height) {
        window = loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Settings.Dialog
            Window {
                width: %1; height: %2; visible: true
                color: Theme.bg
                SettingsPage { anchors.fill: parent }
                ConfirmDialogHost {}
                ToastHost {}
            })").arg(width).arg(height));
        // The dialog opens on the general tab before the exposure wait, so the first frame already
        // shows that tab.
        dialog->open("general");
        return window && QTest::qWaitForWindowExposed(window);
    }
    // Searches from the window's content item, so it must only be called after show() has set a
    // window.
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
    bool click(const QString& name) {
        QQuickItem* target = item(name);
        if (!target) return false;
        // Clicks the centre of the item, mapped into scene coordinates. Nothing is clicked when
        // the item is missing.
        QTest::mouseClick(window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        return true;
    }
};

}  // namespace

// One service process is started for the whole class and shared by every case and data row.
class TestSettingsScene : public QObject {
    Q_OBJECT
    ServiceProcess m_service;

private slots:
    void initTestCase() { QVERIFY(m_service.start()); }

    // Four rows: both themes at a wide and a narrow width; everyTab fixes the height at 680.
    void everyTab_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light wide") << false << 1000;
        QTest::newRow("dark wide") << true << 1000;
        QTest::newRow("light narrow") << false << 400;
        QTest::newRow("dark narrow") << true << 400;
    }
    void everyTab() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        Scene s(m_service, dark);
        QVERIFY(s.show(width, 680));
        // The width is split at 600, so the row "dark narrow" (width 400) gets the suffix
        // "dark-narrow".
        const QString suffix = QStringLiteral("%1-%2").arg(dark ? "dark" : "light", width < 600 ? "narrow" : "wide");

        QVERIFY(s.item("generalTab"));
        QVERIFY(s.item("themeMode_system"));
        QVERIFY(s.item("saveDirText"));
        QVERIFY(!s.item("restoreSaveDir"));  // no folder set
        saveScreenshot(s.window, "settings-general-" + suffix, 200);

        QVERIFY(s.click("settingsTab_account"));
        // The tab content appears only after the click is handled, hence the retrying check.
        QTRY_VERIFY(s.item("accountTab"));
        // The name comes from account->fill(), which the tabActivated hook ran; the nickname field
        // must show the same value.
        QCOMPARE(s.account->name(), QString("林小满"));
        QCOMPARE(s.item("nicknameField")->property("text").toString(), QString("林小满"));
        // With all password fields still empty, the submit button stays disabled.
        QVERIFY(!s.item("submitPassword")->isEnabled());
        saveScreenshot(s.window, "settings-account-" + suffix, 500);

        QVERIFY(s.click("settingsTab_workspace"));
        QTRY_VERIFY(s.item("workspaceTab"));
        QTRY_VERIFY(s.item("workspaceRow_ws_research"));
        saveScreenshot(s.window, "settings-workspace-" + suffix, 200);
        // The view mode is set on the controller directly; in grid mode the rows are replaced by
        // tiles.
        s.workspaces->setViewMode("grid");
        QTRY_VERIFY(s.item("workspaceTile_ws_design"));
        saveScreenshot(s.window, "settings-workspace-grid-" + suffix, 200);
        // The list view is restored before the create form opens. The form is closed again before
        // leaving the tab.
        s.workspaces->setViewMode("list");
        s.workspaces->openCreate();
        QTRY_VERIFY(s.item("workspaceForm"));
        saveScreenshot(s.window, "settings-workspace-form-" + suffix, 200);
        s.workspaces->closeForm();

        QVERIFY(s.click("settingsTab_usage"));
        QTRY_VERIFY(s.item("usageTab"));
        // Usage content waits for the service's answer, so this gets a longer 10 s timeout.
        QTRY_VERIFY_WITH_TIMEOUT(s.item("usageContent"), 10000);
        QQuickItem* heat = s.item("heatMap");
        QVERIFY(heat);
        // The same column count that the service test checks on UsageController::heatMap().
        QCOMPARE(heat->property("columns").toInt(), 53);
        saveScreenshot(s.window, "settings-usage-" + suffix, 300);
        s.usage->setActivityView("weekly");
        QTRY_VERIFY(s.item("activityChart"));
        // Further down: the trend and the capability table.
        auto* flick = s.item("usageTab");
        // The usage tab is scrolled by setting its contentY in pixels rather than by dragging; 560
        // and 1200 bring the lower sections into view for the next two screenshots.
        flick->setProperty("contentY", 560);
        saveScreenshot(s.window, "settings-usage-charts-" + suffix, 300);
        flick->setProperty("contentY", 1200);
        saveScreenshot(s.window, "settings-usage-table-" + suffix, 300);

        QVERIFY(s.click("settingsTab_about"));
        QTRY_VERIFY(s.item("aboutTab"));
        // Waiting for aboutLink_6 means the link list is already shown before the update check
        // starts.
        QTRY_VERIFY(s.item("aboutLink_6"));
        // The update check opens a result dialog. Pressing Ok must remove it, and findItem
        // returning nullptr confirms that.
        QVERIFY(s.click("checkUpdate"));
        QTRY_VERIFY(s.item("updateResultDialog"));
        saveScreenshot(s.window, "settings-about-result-" + suffix, 200);
        QVERIFY(s.click("updateResultOk"));
        QTRY_VERIFY(!s.item("updateResultDialog"));
        saveScreenshot(s.window, "settings-about-" + suffix, 200);
    }

    // The general tab's controls take effect on the whole scene at once.
    void generalTabLive() {
        // A dark scene, so switching to light can be seen in both the store and the window colour.
        Scene s(m_service, true);
        QVERIFY(s.show(1000, 680));
        QQuickItem* tab = s.item("settingsTab_general");
        // The label inside the general tab button is the measure of the font size: 14 px at the
        // start, 16 px after choosing large.
        QQuickItem* label = tab->property("contentItem").value<QQuickItem*>();
        QCOMPARE(label->property("font").value<QFont>().pixelSize(), 14);
        QVERIFY(s.click("fontSize_large"));
        QCOMPARE(s.settings.fontSize(), QString("large"));
        // The new size reaches the label only through bindings, so the check retries.
        QTRY_COMPARE(label->property("font").value<QFont>().pixelSize(), 16);

        QVERIFY(s.theme.isDark());
        QVERIFY(s.click("themeMode_light"));
        QCOMPARE(s.settings.themeMode(), QString("light"));
        QVERIFY(!s.theme.isDark());
        // The window colour is bound to Theme.bg, so the light background shows once the bindings
        // update.
        QTRY_COMPARE(s.window->color(), QColor("#f4f5f8"));

        // The font size is set back to medium through the dialog before the clear-data check.
        s.dialog->chooseFontSize("medium");
        QVERIFY(s.click("clearData"));
        // Clear data asks first: the confirm store opens and its dialog item appears. Answering no
        // closes only the question, and the settings dialog stays open.
        QTRY_VERIFY(s.confirm.isOpen());
        QTRY_VERIFY(s.item("confirmDialog"));
        QVERIFY(s.click("confirmNo"));
        QVERIFY(!s.confirm.isOpen());
        QVERIFY(s.dialog->isOpen());
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSettingsScene)
#include "tst_settings_scene.moc"
