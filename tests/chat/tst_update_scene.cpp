// The update badge and dialog in a scene, light and dark: the badge appears with a release, a
// click opens the dialog with the notes, "立即更新" shows the download's progress bar filling
// from the progress events, a failure shows its text, the read-only guide its steps.
// With LUMOVA_SCREENSHOT_DIR set, the states are saved as PNGs.
#include "ClientFixture.h"
#include "SceneSupport.h"
#include "core/SystemAppearance.h"
#include "core/UpdateBridge.h"
#include "settings/ThemeStore.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Importing the static QML plugins registers the modules named by the scene's import lines;
// without them the inline QML would not load.
Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_ChatPlugin)

using namespace lumova;
using lumova::test::ClientBase;
using lumova::test::clickItem;
using lumova::test::findItem;
using lumova::test::loadScene;
using lumova::test::saveScreenshot;

namespace {

// Members are built in declaration order: the base's clock and kv, the theme store, then both
// callbacks, so services(), called while bridge is constructed, can capture this and hand out the
// clock.
struct Scene : ClientBase {
    FixedAppearance appearance;
    ThemeStore themes{&kv, &appearance};
    // Set when the bridge starts an install; the test calls it to feed download events back into
    // the bridge.
    std::function<void(const QJsonObject&)> onEvent;
    // Also set by install; calling it with a message reports the install as failed.
    std::function<void(QString)> failInstall;
    UpdateBridge bridge{services()};
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;

    UpdateBridge::Services services() {
        UpdateBridge::Services s;
        s.clock = &clock;
        // The check answers at once with one release and an empty error string, so checkSilently
        // finds an update without any waiting.
        s.check = [](QObject*, std::function<void(UpdateBridge::Update, QString)> done) {
            done(QJsonObject{{"version", "9.1.0"},
                             {"body", "Lumova 9.1.0\n\n- 更快的文件预览\n- 修复了若干问题"},
                             {"date", "2026-12-01T08:00:00Z"}},
                 {});
        };
        // The install starts nothing by itself; it only keeps the two callbacks, so the test
        // decides when progress and failure arrive.
        s.install = [this](QObject*, std::function<void(const QJsonObject&)> events, std::function<void(QString)> failed) {
            onEvent = std::move(events);
            failInstall = std::move(failed);
        };
        return s;
    }

    // The appearance is dark only for the dark row, and the theme is switched to match, so both
    // follow the data row.
    explicit Scene(const QString& theme) : appearance(theme == u"dark") { themes.setTheme(theme); }

    bool show() {
        window = loadScene(engine, QStringLiteral(R"(
            import QtQuick
            import Lumova.Ui
            import Lumova.Chat
            Window {
                width: 760; height: 560; visible: true
                color: Theme.bg
                Rectangle {
                    x: 0; y: parent.height - 60; width: 260; height: 60
                    color: Theme.surface
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 16; spacing: 10
                        Text { text: "林小满"; color: Theme.text; font.family: Theme.fontFamily; font.pixelSize: 14 }
                        UpdateBadge {}
                    }
                }
                UpdateDialog { anchors.fill: parent }
            }
        )"));
        // A null window makes show() false, and exposure is awaited so later clicks reach a
        // rendered scene.
        return window && QTest::qWaitForWindowExposed(window);
    }
    // window must have been set by show() before any lookup.
    QQuickItem* item(const QString& name) const { return findItem(window->contentItem(), name); }
};

}  // namespace

class TestUpdateScene : public QObject {
    Q_OBJECT

private slots:
    void badgeDialogAndProgress_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }

    void badgeDialogAndProgress() {
        QFETCH(QString, theme);
        Scene scene(theme);
        QVERIFY(scene.show());
        QQuickItem* badge = scene.item("updateBadge");
        QVERIFY(badge);
        QVERIFY(!badge->isVisible());  // nothing known yet
        QVERIFY(!scene.item("updateDialog")->isVisible());

        scene.bridge.checkSilently();
        // The check answers synchronously, but QTRY_VERIFY still gives the QML bindings time to
        // update before visibility is read.
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(badge->width(), 22.0);
        QCOMPARE(badge->height(), 22.0);
        QVERIFY(scene.item("updateBadgeDot")->isVisible());
        QVERIFY(!scene.item("updateDialog")->isVisible());  // a check alone never opens the dialog
        saveScreenshot(scene.window, "update-badge-" + theme, 100);

        clickItem(scene.window, badge);
        QTRY_VERIFY(scene.item("updateDialog")->isVisible());
        QCOMPARE(scene.item("updateDialogTitle")->property("text").toString(), QStringLiteral("发现新版本 9.1.0"));
        QVERIFY(scene.item("updateNotes")->isVisible());
        QVERIFY(scene.item("updateDialogCard")->width() <= 420);
        saveScreenshot(scene.window, "update-dialog-" + theme, 100);

        clickItem(scene.window, scene.item("updateNowButton"));
        QTRY_COMPARE(scene.item("updateDialogTitle")->property("text").toString(), QStringLiteral("正在下载更新…"));
        QVERIFY(scene.onEvent);
        // Two identical events of 300 out of 1000; the expected fill of 0.6 of the bar means the
        // downloaded amounts add up across events: (300 + 300) / 1000.
        scene.onEvent({{"event", "Progress"}, {"data", QJsonObject{{"downloaded", 300}, {"total", 1000}}}});
        scene.onEvent({{"event", "Progress"}, {"data", QJsonObject{{"downloaded", 300}, {"total", 1000}}}});
        QQuickItem* bar = scene.item("updateProgressBar");
        QQuickItem* fill = scene.item("updateProgressFill");
        QTRY_VERIFY(bar->isVisible());
        // Both widths are rounded so fractional layout does not fail the comparison.
        QTRY_COMPARE(qRound(fill->width()), qRound(bar->width() * 0.6));
        QVERIFY(!scene.item("updateNowButton")->isVisible());  // no second install from here
        saveScreenshot(scene.window, "update-downloading-" + theme, 100);

        // The dialog is expected to show this text behind a prefix of its own in the error label.
        scene.failInstall(QStringLiteral("下载更新失败：网络错误：Connection closed"));
        QTRY_COMPARE(scene.item("updateDialogTitle")->property("text").toString(), QStringLiteral("更新失败"));
        QCOMPARE(scene.item("updateDialogError")->property("text").toString(),
                 QStringLiteral("安装失败：下载更新失败：网络错误：Connection closed"));
        saveScreenshot(scene.window, "update-failed-" + theme, 100);
        clickItem(scene.window, scene.item("updateClose"));
        QTRY_VERIFY(!scene.item("updateDialog")->isVisible());
        QVERIFY(badge->isVisible());  // the release is still there

        // A read-only location: the guide, not the failure text, and again on the next opening.
        clickItem(scene.window, badge);
        // The reopened dialog must offer the install button again before it can be clicked.
        QTRY_VERIFY(scene.item("updateNowButton") && scene.item("updateNowButton")->isVisible());
        clickItem(scene.window, scene.item("updateNowButton"));
        QTRY_VERIFY(scene.failInstall);
        // A message starting with the read-only marker switches the dialog to the guide, with its
        // own title and no error label.
        scene.failInstall(QStringLiteral("E_READONLY_INSTALL:应用所在目录不可写入（/Applications/Lumova.app）"));
        QTRY_COMPARE(scene.item("updateDialogTitle")->property("text").toString(),
                     QStringLiteral("需要先把「Lumova」移到「应用程序」"));
        QVERIFY(!scene.item("updateDialogError")->isVisible());
        saveScreenshot(scene.window, "update-readonly-" + theme, 100);
        clickItem(scene.window, scene.item("updateGotIt"));
        QTRY_VERIFY(!scene.item("updateDialog")->isVisible());
        // The guide is still the dialog's state after closing, so reopening from the badge shows
        // the same title.
        clickItem(scene.window, badge);
        QTRY_COMPARE(scene.item("updateDialogTitle")->property("text").toString(),
                     QStringLiteral("需要先把「Lumova」移到「应用程序」"));
    }
};

// QTEST_MAIN provides a GUI application, which the windows and the click simulation need.
QTEST_MAIN(TestUpdateScene)
#include "tst_update_scene.moc"
