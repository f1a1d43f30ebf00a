// The top-bar indicator in a scene: label, dot and the "重连" button follow the store, the button
// reaches the channel and "定时任务" is forwarded. With LUMOVA_SCREENSHOT_DIR set, each state is
// saved as a PNG in both themes.
#include "FakeClock.h"
#include "FakeNetworkStatus.h"
#include "core/AuthStorage.h"
#include "core/AuthStore.h"
#include "core/ConnectionStatusStore.h"
#include "core/KeyValueStore.h"
#include "core/RealtimeChannel.h"
#include "core/SecretStore.h"
#include "core/SystemAppearance.h"
#include "settings/ThemeStore.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Lumova_CorePlugin)
Q_IMPORT_QML_PLUGIN(Lumova_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Lumova_UiPlugin)

using namespace lumova;
using lumova::test::FakeClock;
using lumova::test::FakeNetworkStatus;

namespace {

QQuickItem* child(QObject* root, const char* name) {
    return root->findChild<QQuickItem*>(QString::fromLatin1(name));
}

}  // namespace

// Each data row builds its own clock, stores, channel, store and QML engine, so nothing carries
// over between themes or statuses.
class TestConnectionIndicator : public QObject {
    Q_OBJECT
private slots:
    // The rows cross two themes with four states. "label", "dotClass" and "reconnect" hold the
    // values that QTEST compares against. The offline row feeds the channel status "error" but
    // expects the network label and a hidden button, so offline outranks a channel failure. Only
    // the online "error" rows show "重连".
    void states_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("dotClass");
        QTest::addColumn<bool>("reconnect");
        for (const char* theme : {"light", "dark"}) {
            QTest::addRow("%s-connected", theme) << theme << true << "connected"
                                                 << "已连接"
                                                 << "connected" << false;
            QTest::addRow("%s-error", theme) << theme << true << "error"
                                             << "连接失败"
                                             << "disconnected" << true;
            QTest::addRow("%s-connecting", theme) << theme << true << "connecting"
                                                  << "连接中…"
                                                  << "connecting" << false;
            QTest::addRow("%s-offline", theme) << theme << false << "error"
                                               << "网络已断开"
                                               << "disconnected" << false;
        }
    }
    void states() {
        QFETCH(QString, theme);
        QFETCH(bool, online);
        QFETCH(QString, status);

        FakeClock clock;
        KeyValueStore kv{QString()};
        MemorySecretStore secrets;
        AuthStore auth(AuthStorage(&kv, QString()), &secrets, &clock);
        // FixedAppearance gets true only for dark rows, and setTheme then applies the row's theme
        // name explicitly.
        FixedAppearance appearance(theme == u"dark");
        ThemeStore themes(&kv, &appearance);
        themes.setTheme(theme);
        FakeNetworkStatus network(online);
        RealtimeChannel channel(RealtimeConfig{QUrl(QStringLiteral("ws://127.0.0.1:9/ws")),
                                               QStringLiteral("lmv-desktop-2026x"),
                                               {}},
                                &auth, &kv, &clock, &network);
        // The store mirrors this channel. setStatus below pushes the row's status straight in, so
        // the indicator is checked without any service running.
        ConnectionStatusStore store(&network, &channel);
        store.setStatus(status);

        // The engine is declared after the stores, so it is destroyed before them and the scene
        // never outlives objects it may bind to.
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The window aliases the indicator and counts scheduledTasksRequested emissions in its
        // "tasks" property, which the click check reads back.
        engine.loadData(R"(
            import QtQuick
            import Lumova.Ui
            Window {
                width: 420; height: 56; visible: true
                color: Theme.surface
                property alias indicator: indicator
                property int tasks: 0
                ConnectionIndicator {
                    id: indicator
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    onScheduledTasksRequested: tasks++
                }
            })");
        // A QML error leaves rootObjects empty. Comparing the size first fails the test instead of
        // crashing on first().
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(window);
        // Exposure settles layout and visibility before isVisible is read and before clicks are
        // synthesised at scene coordinates.
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QQuickItem* label = child(window, "statusLabel");
        QQuickItem* dot = child(window, "statusDot");
        QQuickItem* reconnect = child(window, "reconnectButton");
        QQuickItem* tasks = child(window, "scheduledTasksButton");
        // findChild returns null for a missing objectName, so this check guards every dereference
        // below.
        QVERIFY(label && dot && reconnect && tasks);
        QTEST(label->property("text").toString(), "label");
        QTEST(dot->property("dotClass").toString(), "dotClass");
        QTEST(reconnect->isVisible(), "reconnect");

        // Clicks the centre of the tasks button, mapped to scene coordinates. Every row, whatever
        // its connection state, expects exactly one forwarded request.
        QTest::mouseClick(
            window, Qt::LeftButton, {},
            tasks->mapToScene(QPointF(tasks->width() / 2, tasks->height() / 2)).toPoint());
        QCOMPARE(window->property("tasks").toInt(), 1);

        // Screenshots are taken only when the variable is set and non-empty. Files are named by
        // data tag, e.g. "connection-dark-error.png".
        const QString dir = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            // save returns false when the file cannot be written, which fails the row.
            QVERIFY(window->grabWindow().save(
                dir + QStringLiteral("/connection-%1.png")
                          .arg(QString::fromLatin1(QTest::currentDataTag()))));
        }

        // Only the two online "error" rows show the button, so only they run this block.
        if (reconnect->isVisible()) {
            // "重连" forces a reconnect: the channel reports "connecting" and the failure is gone.
            channel.setCurrentConversationProvider([] { return QString(); });
            QTest::mouseClick(
                window, Qt::LeftButton, {},
                reconnect->mapToScene(QPointF(reconnect->width() / 2, reconnect->height() / 2))
                    .toPoint());
            QCOMPARE(store.status(), QStringLiteral("connected"));
            // QTRY is used because visibility follows the store through QML bindings and may
            // change only once the event loop runs.
            QTRY_VERIFY(!reconnect->isVisible());
            QCOMPARE(label->property("text").toString(), QStringLiteral("已连接"));
        }
    }
};

QTEST_MAIN(TestConnectionIndicator)
#include "tst_connectionindicator.moc"
