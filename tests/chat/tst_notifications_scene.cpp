// The notification centre page in a scene against lumova-service, wide and narrow, light and dark:
// badges, choosing a category by click, the paging marker loading the next page when scrolled near,
// a row opening the detail with its links, back, and "全部已读" turning itself off.
// With LUMOVA_SCREENSHOT_DIR set, the scenes are saved as PNGs.
#include "ClientFixture.h"
#include "SceneSupport.h"
#include "ServiceProcess.h"
#include "chat/notices/NotificationCenter.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QJsonArray>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChatPlugin)

using namespace lumova;
using lumova::test::ServiceClientBase;
using lumova::test::loadScene;
using lumova::test::saveScreenshot;
using lumova::test::ServiceProcess;

namespace {

// Depth-first search for the first visible item with that objectName. Hidden items are skipped but
// their children are still searched, so the tests treat a hidden control as absent.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// One signed-in client, a theme and a notification centre, rendered in its own engine and window;
// themes is built from kv and appearance, which come before it.
struct Scene : ServiceClientBase {
    FixedAppearance appearance;
    ThemeStore themes{&kv, &appearance};
    std::unique_ptr<NotificationCenter> center;
    QStringList opened;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

    Scene(const ServiceProcess& service, const QString& token, const QString& theme)
        : appearance(theme == u"dark") {
        themes.setTheme(theme);
        connectTo(service.baseUrl());
        signIn(token, QJsonObject{{"id", "u_demo"}, {"name", "林小满"}}, QJsonArray{QJsonObject{{"id", "ws_default"}}});
        center = std::make_unique<NotificationCenter>(requestThrough(api.get()), QTimeZone::utc(),
                                                      [this](const QString& a) { opened << a; return true; });
    }
    bool show(int width, int height) {
        window = loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Chat
            Window {
                width: %1; height: %2; visible: true
                color: Theme.bg
                NotificationCenterPage { anchors.fill: parent }
            })").arg(width).arg(height));
        if (!window) return false;
        // The centre is opened only after the scene has loaded successfully.
        center->open();
        // True only once the window is exposed and the first page has finished loading within ten
        // seconds.
        return window && QTest::qWaitForWindowExposed(window) &&
               QTest::qWaitFor([&] { return !center->loading(); }, 10000);
    }
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
    bool click(const QString& name) {
        QQuickItem* target = item(name);
        if (!target) return false;
        // Clicks at the item's centre, mapped to window coordinates; returns false when no visible
        // item has that name.
        QTest::mouseClick(window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        return true;
    }
    QString text(const QString& name) const {
        QQuickItem* target = item(name);
        return target ? target->property("text").toString() : QStringLiteral("<none>");
    }
    void save(const QString& name) const { saveScreenshot(window, name, 50); }
};

}  // namespace

class TestNotificationsScene : public QObject {
    Q_OBJECT
    std::unique_ptr<ServiceProcess> m_service;
    QString m_token;

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        m_service = std::make_unique<ServiceProcess>();
        QVERIFY(m_service->start());
        m_token = m_service->signInDemo();
        QVERIFY(!m_token.isEmpty());
    }

    void page_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        // The widths fall on both sides of the 640 layout switch checked in page.
        QTest::newRow("light-wide") << "light" << 1000;
        QTest::newRow("dark-wide") << "dark" << 1000;
        QTest::newRow("light-narrow") << "light" << 400;
        QTest::newRow("dark-narrow") << "dark" << 360;
    }
    void page() {
        QFETCH(QString, theme);
        QFETCH(int, width);
        int status = 0;
        // The notification data is reset for every row, since one row's reads would change the
        // next row's badges and button state.
        m_service->call("POST", "/control/notifications/reset", {}, &status);
        QCOMPARE(status, 200);
        Scene s(*m_service, m_token, theme);
        QVERIFY(s.show(width, 680));
        const QString shot = QStringLiteral("notifications-%1-%2").arg(theme).arg(width);

        // Categories side by side with the list when wide, above it when narrow.
        QQuickItem* all = s.item("notificationCategory-all");
        QQuickItem* list = s.item("notificationList");
        QVERIFY(all && list);
        const QPointF allPos = all->mapToScene({0, 0}), listPos = list->mapToScene({0, 0});
        // At 640 or wider, the category column ends left of the list; narrower, the categories end
        // above it.
        if (width >= 640)
            QVERIFY(allPos.x() + all->width() <= listPos.x());
        else
            QVERIFY(allPos.y() + all->height() <= listPos.y());
        QVERIFY(s.item("notificationBadge-all"));
        QVERIFY(s.item("notificationBadge-system"));
        QVERIFY(!s.item("notificationBadge-nonsense"));
        QVERIFY(s.item("notificationMarkAll")->isEnabled());
        s.save(shot + "-list");

        // The marker near the visible area loads the next page.
        list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
        QVERIFY(QTest::qWaitFor([&] { return s.center->loaded().size() > 20; }, 10000));

        // A category by click.
        QVERIFY(s.click("notificationCategory-credits"));
        QCOMPARE(s.center->category(), QStringLiteral("credits"));
        // The page load started by scrolling may still be running; waiting keeps the screenshot
        // from catching it.
        QVERIFY(QTest::qWaitFor([&] { return !s.center->loadingMore(); }, 10000));
        list->setProperty("contentY", 0);
        s.save(shot + "-credits");

        // A row opens its detail; links go to the opener.
        QVERIFY(s.click("notificationCategory-all"));
        // The short waits let the list lay itself out again after the category change and the
        // scroll, before rows are searched.
        QTest::qWait(50);
        list->setProperty("contentY", 0);
        QTest::qWait(50);
        QQuickItem* row = nullptr;
        for (QQuickItem* child : list->property("contentItem").value<QQuickItem*>()->childItems())
            if (child->property("index").toInt() == 4 && child->property("title").isValid()) row = child;
        QVERIFY(row);
        QTest::mouseClick(s.window, Qt::LeftButton, {}, row->mapToScene({row->width() / 2, row->height() / 2}).toPoint());
        QVERIFY(s.center->detailOpen());
        QCOMPARE(s.text("notificationDetailTitle"), QStringLiteral("服务维护通知"));
        QVERIFY(s.item("notificationBack"));
        // The mark-all button is hidden while the detail is open.
        QVERIFY(!s.item("notificationMarkAll"));
        s.save(shot + "-detail");
        QVERIFY(s.click("notificationBack"));
        QVERIFY(!s.center->detailOpen());

        // "全部已读" in "全部": nothing unread is left, the button turns itself off.
        QVERIFY(s.click("notificationMarkAll"));
        QVERIFY(!s.center->hasUnread());
        QVERIFY(!s.item("notificationMarkAll")->isEnabled());
        // With nothing unread left, the "all" badge is no longer shown.
        QVERIFY(!s.item("notificationBadge-all"));

        QVERIFY(s.click("notificationClose"));
        QVERIFY(!s.center->isOpen());
    }
};

QTEST_MAIN(TestNotificationsScene)
#include "tst_notifications_scene.moc"
