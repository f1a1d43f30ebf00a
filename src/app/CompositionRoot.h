/*
 * Declares the object that builds the program's long-lived services, keeps a pointer to each and
 * hands a few of them to main(). main() constructs it with the host application and the parsed
 * options, reads lifecycle() to connect second-launch activation, sets a before-restart hook, then
 * calls start(). The view, lifecycle, menu and policy getters only return whatever member has been
 * assigned, and that is null until then.
 */
#pragma once

#include "host/StartupOptions.h"

#include <QObject>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QQuickView;

namespace lumova {

class ApiClient;
class ChannelWiring;
class ConnectionStatusStore;
class ConversationStore;
class INetworkStatus;
class RealtimeChannel;
class SidebarState;
class AppRoot;
class AuthStore;
class Clock;
class ConfirmDialog;
class ChatController;
class MessageActions;
class VideoPosters;
class FileFetcher;
class FrameDispatcher;
class HostApplication;
class IDialogs;
class IShare;
class IStandardFolders;
class SaveService;
class ShareService;
class HostCommands;
class ISecretStore;
class ISystemAppearance;
class KeyValueStore;
class LocalFileAccess;
class PresenceReporter;
class Router;
class SettingsStore;
class SignInController;
class ThemeStore;
class Toasts;
class UIStore;
class WindowLifecycle;
class WorkspacePickerController;
class AboutBox;
class AppMenu;
class AppTray;
class AutostartBridge;
class IAutostart;
class UiPolicy;
class UpdateFlow;
class UpdateCommands;
class UpdateBridge;

// Creates every long-lived object in dependency order, wires them together and loads the root
// view. Holds no rules of its own.
class CompositionRoot : public QObject {
    Q_OBJECT
public:
    // options is taken by value and kept in m_options, so later changes to the caller's copy never
    // reach it. app is only pointed to; main() passes a stack object that outlives this root.
    CompositionRoot(HostApplication* app, StartupOptions options, QObject* parent = nullptr);
    ~CompositionRoot() override;

    void start();
    QQuickView* view() const { return m_view.get(); }
    WindowLifecycle* lifecycle() const { return m_lifecycle; }
    AppMenu* menu() const { return m_menu; }
    UiPolicy* policy() const { return m_policy; }
    // Runs before the program restarts itself after an update (the single-instance lock goes).
    void setBeforeRestart(std::function<void()> fn) { m_beforeRestart = std::move(fn); }

private:
    static constexpr int kSecretSettleMs = 3000;
    void loadRoot();
    void createSettingsDialog();
    void wirePreviewWindow();
    void createUpdater();
    void createLocalFileAccess();
    void scheduleScreenshot();
    QString posterCacheDir() const;

    HostApplication* m_app;
    StartupOptions m_options;
    QString m_dataDir;

    // Every raw pointer starts null, so a getter called before its object is assigned returns
    // nullptr rather than an indeterminate value.
    Clock* m_clock = nullptr;
    KeyValueStore* m_store = nullptr;
    KeyValueStore* m_launchStore = nullptr;
    ISecretStore* m_secrets = nullptr;
    AuthStore* m_auth = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    ApiClient* m_api = nullptr;
    PresenceReporter* m_presence = nullptr;
    Toasts* m_toasts = nullptr;
    ConfirmDialog* m_confirm = nullptr;
    Router* m_router = nullptr;
    SettingsStore* m_settings = nullptr;
    ISystemAppearance* m_appearance = nullptr;
    ThemeStore* m_theme = nullptr;
    WindowLifecycle* m_lifecycle = nullptr;
    HostCommands* m_host = nullptr;
    SignInController* m_signIn = nullptr;
    WorkspacePickerController* m_picker = nullptr;
    AppRoot* m_root = nullptr;
    INetworkStatus* m_networkStatus = nullptr;
    RealtimeChannel* m_channel = nullptr;
    ConnectionStatusStore* m_connection = nullptr;
    ConversationStore* m_conversations = nullptr;
    SidebarState* m_sidebar = nullptr;
    ChannelWiring* m_wiring = nullptr;
    // These unique_ptr members, together with m_autostartService and m_view, are owned here and
    // destroyed with the root. The QObject-derived members are plain pointers, and no deletion of
    // them is declared in this class.
    std::unique_ptr<IDialogs> m_dialogs;
    std::unique_ptr<IStandardFolders> m_folders;
    std::unique_ptr<IShare> m_shareSheet;
    FileFetcher* m_fetcher = nullptr;
    ShareService* m_share = nullptr;
    SaveService* m_saveService = nullptr;
    FrameDispatcher* m_dispatcher = nullptr;
    UIStore* m_ui = nullptr;
    ChatController* m_chat = nullptr;
    LocalFileAccess* m_localFiles = nullptr;
    MessageActions* m_messageActions = nullptr;
    VideoPosters* m_videoPosters = nullptr;
    UiPolicy* m_policy = nullptr;
    std::unique_ptr<IAutostart> m_autostartService;
    AutostartBridge* m_autostart = nullptr;
    AboutBox* m_about = nullptr;
    UpdateFlow* m_updates = nullptr;
    UpdateCommands* m_updateCommands = nullptr;
    UpdateBridge* m_updateBridge = nullptr;
    // Empty until setBeforeRestart is called; main() sets it to a lambda that releases the
    // single-instance lock.
    std::function<void()> m_beforeRestart;
    AppMenu* m_menu = nullptr;
    AppTray* m_tray = nullptr;
    // Declared last, so it is destroyed first among the members, before the unique_ptr services
    // declared above it.
    std::unique_ptr<QQuickView> m_view;
};

}  // namespace lumova
