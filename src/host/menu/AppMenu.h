#pragma once

#include "core/QmlSingleton.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QWindow;

namespace lumova {

class KeyValueStore;
class WindowLifecycle;

// The application menu: six menus of fixed items. On macOS it is the global menu bar (a
// QMenuBar without a parent, standard items placed by their roles); elsewhere the same actions
// are drawn inside the window by the root view (AppMenuBar.qml), which the user may hide.
// Two items act for the application: "新建对话" (enabled while signed in) asks the chat page for a
// new conversation, "检查更新" starts the update flow. Everything else acts on the windows or on
// the focused text field.
class AppMenu : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppMenu)
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(AppMenu)
    // [{title, items: [{id, action (QAction), separator, shortcut (display text), standardKey}]}]
    Q_PROPERTY(QVariantList model READ model CONSTANT)
    Q_PROPERTY(bool inWindow READ inWindow CONSTANT)
    Q_PROPERTY(bool barVisible READ barVisible WRITE setBarVisible NOTIFY barVisibleChanged)

public:
    struct Services {
        WindowLifecycle* window = nullptr;     // the main window
        std::function<void()> about;           // "关于Lumova"
        std::function<void()> checkUpdate;     // "检查更新"
        std::function<void()> quit;            // "退出Lumova"
        KeyValueStore* store = nullptr;        // keeps whether the in-window bar shows
    };
    explicit AppMenu(Services services, QObject* parent = nullptr);
    ~AppMenu() override;

    // The six menus in order, and every action with `id` (the two "检查更新" share one id).
    QList<QMenu*> menus() const { return m_menus; }
    QList<QAction*> actions(const QString& id) const;
    QAction* action(const QString& id) const;

    QVariantList model() const { return m_model; }
    static bool inWindow();
    bool barVisible() const { return m_barVisible; }
    void setBarVisible(bool visible);

public slots:
    // "新建对话" follows the session: disabled until sign-in, and again after sign-out.
    void setNewChatEnabled(bool enabled);

signals:
    // "menu-new-chat": the chat page creates a conversation (the window stays as it is).
    void newChatRequested();
    void barVisibleChanged();

private:
    QAction* add(QMenu* menu, const QString& id, const QString& text, QKeySequence::StandardKey key,
                 std::function<void()> run);
    void addSeparator(QMenu* menu);
    void editFocused(const char* method);
    QWindow* targetWindow() const;
    void hideAll();
    void showAll();

    Services m_s;
    QList<QMenu*> m_menus;
    QVariantList m_model;
    QHash<QMenu*, QVariantList> m_items;  // while building the model
    std::unique_ptr<QMenuBar> m_bar;
    QList<QPointer<QWindow>> m_hidden;
    bool m_barVisible = true;
};

}  // namespace lumova
