/*
 * Builds six fixed menus of QActions once, in the constructor. Each add() or addSeparator() also
 * records an item map per menu, and these maps become the QML model. On macOS the menus go into an
 * unparented QMenuBar; elsewhere QML draws the same actions from the model. Items call Services
 * callbacks, act on the focused or main window, or invoke edit methods on the focused Qt Quick
 * text field. Whether the in-window bar shows is kept in the store under one key: the constructor
 * reads it and setBarVisible writes it.
 */
#include "AppMenu.h"

#include "WindowLifecycle.h"
#include "core/KeyValueStore.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QQuickItem>
#include <QWindow>

namespace lumova {

namespace {

// Stored values are "true" and "false". Only "false" hides the bar on load, so a missing or
// different value leaves it visible.
const QString kBarKey = QStringLiteral("lmv-menu-bar-visible");

// Only Qt Quick TextInput and TextEdit objects count as edit targets; a null focus object or any
// other type is skipped.
bool isTextEditor(const QObject* o) {
    return o && (o->inherits("QQuickTextInput") || o->inherits("QQuickTextEdit"));
}

}  // namespace

AppMenu::AppMenu(Services services, QObject* parent) : QObject(parent), m_s(std::move(services)) {
    registerInstance(this);
    if (m_s.store && m_s.store->item(kBarKey) == QLatin1String("false")) m_barVisible = false;

    // True exactly on macOS builds, where inWindow() returns false.
    const bool mac = !inWindow();
    auto* app = new QMenu(QStringLiteral("Lumova"));
    QAction* about = add(app, QStringLiteral("about"), tr("关于Lumova"), QKeySequence::UnknownKey,
                         [this] { if (m_s.about) m_s.about(); });
    // Roles are set after add(), because add() resets every action to NoRole. AboutRole lets the
    // macOS bar move this item into its application menu.
    about->setMenuRole(QAction::AboutRole);
    QAction* check = add(app, QStringLiteral("check-update"), tr("检查更新"), QKeySequence::UnknownKey,
                         [this] { if (m_s.checkUpdate) m_s.checkUpdate(); });
    check->setMenuRole(mac ? QAction::ApplicationSpecificRole : QAction::NoRole);
    addSeparator(app);
    add(app, QStringLiteral("hide"), tr("隐藏Lumova"), QKeySequence::UnknownKey, [this] { hideAll(); });
    // Hiding other applications is the window system's business; no desktop here offers it.
    add(app, QStringLiteral("hide-others"), tr("隐藏其他"), QKeySequence::UnknownKey, {})->setEnabled(mac);
    add(app, QStringLiteral("show-all"), tr("全部显示"), QKeySequence::UnknownKey, [this] { showAll(); });
    addSeparator(app);
    add(app, QStringLiteral("quit"), tr("退出Lumova"), QKeySequence::Quit, [this] {
        if (m_s.quit) m_s.quit();
    })->setMenuRole(QAction::QuitRole);
    m_menus << app;

    auto* file = new QMenu(tr("文件"));
    add(file, QStringLiteral("new-chat"), tr("新建对话"), QKeySequence::UnknownKey, [this] {
        // Starts disabled; setNewChatEnabled switches it on and off with the session.
        emit newChatRequested();
    })->setEnabled(false);
    addSeparator(file);
    add(file, QStringLiteral("close-window"), tr("关闭窗口"), QKeySequence::Close, [this] {
        if (QWindow* w = targetWindow()) w->close();
    });
    m_menus << file;

    auto* edit = new QMenu(tr("编辑"));
    add(edit, QStringLiteral("undo"), tr("撤销"), QKeySequence::Undo, [this] { editFocused("undo"); });
    add(edit, QStringLiteral("redo"), tr("重做"), QKeySequence::Redo, [this] { editFocused("redo"); });
    addSeparator(edit);
    add(edit, QStringLiteral("cut"), tr("剪切"), QKeySequence::Cut, [this] { editFocused("cut"); });
    add(edit, QStringLiteral("copy"), tr("复制"), QKeySequence::Copy, [this] { editFocused("copy"); });
    add(edit, QStringLiteral("paste"), tr("粘贴"), QKeySequence::Paste, [this] { editFocused("paste"); });
    add(edit, QStringLiteral("select-all"), tr("全选"), QKeySequence::SelectAll, [this] { editFocused("selectAll"); });
    m_menus << edit;

    auto* view = new QMenu(tr("视图"));
    add(view, QStringLiteral("fullscreen"), tr("进入全屏"), QKeySequence::FullScreen, [this] {
        QWindow* w = targetWindow();
        if (!w) return;
        // Toggles only the full-screen bit and keeps any other state flags the window has.
        if (w->windowStates() & Qt::WindowFullScreen)
            w->setWindowStates(w->windowStates() & ~Qt::WindowFullScreen);
        else
            w->setWindowStates(w->windowStates() | Qt::WindowFullScreen);
    });
    m_menus << view;

    auto* window = new QMenu(tr("窗口"));
    QAction* minimize = add(window, QStringLiteral("minimize"), tr("最小化"), QKeySequence::UnknownKey, [this] {
        if (QWindow* w = targetWindow()) w->showMinimized();
    });
    // On macOS Qt maps CTRL to the Command key, which gives Cmd+M; elsewhere minimize has no
    // shortcut.
    if (mac) minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    add(window, QStringLiteral("zoom"), tr("缩放"), QKeySequence::UnknownKey, [this] {
        QWindow* w = targetWindow();
        if (!w) return;
        if (w->windowStates() & Qt::WindowMaximized) w->showNormal();
        else w->showMaximized();
    });
    addSeparator(window);
    // Raises every visible top-level window of the application, not only the focused one.
    add(window, QStringLiteral("bring-all-to-front"), tr("全部置于顶层"), QKeySequence::UnknownKey, [] {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible()) w->raise();
    });
    m_menus << window;

    auto* help = new QMenu(tr("帮助"));
    add(help, QStringLiteral("about"), tr("关于Lumova"), QKeySequence::UnknownKey, [this] {
        if (m_s.about) m_s.about();
    });
    add(help, QStringLiteral("check-update"), tr("检查更新"), QKeySequence::UnknownKey, [this] {
        if (m_s.checkUpdate) m_s.checkUpdate();
    });
    m_menus << help;

    // Each menu's object name is its title. Its model entry takes the items that add() and
    // addSeparator() recorded, so every item must be added before this loop.
    for (QMenu* menu : std::as_const(m_menus)) {
        menu->setObjectName(menu->title());
        m_model << QVariantMap{{QStringLiteral("title"), menu->title()},
                               {QStringLiteral("items"), m_items.value(menu)}};
    }
    // The hash is needed only while building; the model now holds copies of the item lists.
    m_items.clear();

    // Only macOS gets the native bar; m_bar owns it, and it has no parent.
    if (mac) {
        m_bar = std::make_unique<QMenuBar>();
        for (QMenu* menu : std::as_const(m_menus)) m_bar->addMenu(menu);
    }
}

AppMenu::~AppMenu() {
    unregisterInstance(this);
    // The menus were created without parents, so nothing else frees them; the bar that shows them
    // is released first.
    m_bar.reset();
    qDeleteAll(m_menus);
}

bool AppMenu::inWindow() {
#ifdef Q_OS_MACOS
    return false;
#else
    return true;
#endif
}

QAction* AppMenu::add(QMenu* menu, const QString& id, const QString& text, QKeySequence::StandardKey key,
                      std::function<void()> run) {
    QAction* action = menu->addAction(text);
    action->setObjectName(id);
    // Roles only where they are asked for: no item moves by its text.
    action->setMenuRole(QAction::NoRole);
    // UnknownKey means no shortcut. A standard key can bind several sequences on one platform, so
    // setShortcuts takes all of them.
    if (key != QKeySequence::UnknownKey) action->setShortcuts(key);
    // A null run leaves the action unconnected; the lambda owns the moved callback.
    if (run) connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    // "shortcut" shows only the primary sequence as native text, and "standardKey" passes the enum
    // to QML as an int.
    m_items[menu] << QVariantMap{{QStringLiteral("id"), id},
                         {QStringLiteral("action"), QVariant::fromValue<QObject*>(action)},
                         {QStringLiteral("separator"), false},
                         {QStringLiteral("shortcut"), action->shortcut().toString(QKeySequence::NativeText)},
                         {QStringLiteral("standardKey"), int(key)}};
    return action;
}

void AppMenu::addSeparator(QMenu* menu) {
    menu->addSeparator();
    m_items[menu] << QVariantMap{{QStringLiteral("separator"), true}};
}

// Searches every menu in order, so the id "check-update" returns the application menu's action
// first and the Help menu's second.
QList<QAction*> AppMenu::actions(const QString& id) const {
    QList<QAction*> found;
    for (QMenu* menu : m_menus)
        for (QAction* a : menu->actions())
            if (a->objectName() == id) found << a;
    return found;
}

QAction* AppMenu::action(const QString& id) const {
    const QList<QAction*> found = actions(id);
    // Returns the first match in menu order, or nullptr for an unknown id.
    return found.isEmpty() ? nullptr : found.first();
}

void AppMenu::setNewChatEnabled(bool enabled) {
    // Covers every action carrying the id, so any duplicate item follows the same state.
    for (QAction* a : actions(QStringLiteral("new-chat"))) a->setEnabled(enabled);
}

void AppMenu::setBarVisible(bool visible) {
    // Setting the same value again writes nothing to the store and emits no signal.
    if (m_barVisible == visible) return;
    m_barVisible = visible;
    if (m_s.store) m_s.store->setItem(kBarKey, visible ? QStringLiteral("true") : QStringLiteral("false"));
    emit barVisibleChanged();
}

void AppMenu::editFocused(const char* method) {
    // The method is invoked by name, with no arguments, through the meta-object system; a failed
    // invocation is ignored.
    QObject* target = QGuiApplication::focusObject();
    if (isTextEditor(target)) QMetaObject::invokeMethod(target, method);
}

QWindow* AppMenu::targetWindow() const {
    // Prefers the focused window; with none, it falls back to the main window from Services, or
    // null when there is none.
    if (QWindow* focus = QGuiApplication::focusWindow()) return focus;
    return m_s.window ? m_s.window->window() : nullptr;
}

void AppMenu::hideAll() {
    // Each call starts a new list. Windows already hidden, popups and tooltips are neither
    // recorded nor hidden.
    m_hidden.clear();
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible() || w->type() == Qt::Popup || w->type() == Qt::ToolTip) continue;
        m_hidden << w;
        w->hide();
    }
}

void AppMenu::showAll() {
    // QPointer skips windows destroyed while they were hidden.
    for (const QPointer<QWindow>& w : std::as_const(m_hidden))
        if (w) w->show();
    m_hidden.clear();
    // The main window is shown and focused even when it was not in the list.
    if (m_s.window) m_s.window->showAndFocus();
}

}  // namespace lumova
