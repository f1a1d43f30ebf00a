#pragma once

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace lumova::test {

// Loads `qml` (a Window) with the app's QML modules importable. The window, or nullptr when the
// document did not give exactly one root object. Does not wait for the window to be exposed.
inline QQuickWindow* loadScene(QQmlApplicationEngine& engine, const QString& qml) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.loadData(qml.toUtf8());
    if (engine.rootObjects().size() != 1) return nullptr;
    return qobject_cast<QQuickWindow*>(engine.rootObjects().first());
}

// The item named `name` under `item`, through the visual tree (Repeater delegates and popups have
// no QObject parent there), or nullptr.
inline QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// A left click at the centre of `item`, as a user would.
inline void clickItem(QQuickWindow* window, QQuickItem* item) {
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

// With LUMOVA_SCREENSHOT_DIR set, saves the window as "<dir>/<name>.png" (creating the folder),
// after letting the scene settle for `settleMs`; without it, does nothing at all.
inline void saveScreenshot(QQuickWindow* window, const QString& name, int settleMs = 0) {
    const QString dir = qEnvironmentVariable("LUMOVA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    if (settleMs > 0) QTest::qWait(settleMs);
    window->grabWindow().save(dir + u'/' + name + QStringLiteral(".png"));
}

}  // namespace lumova::test
