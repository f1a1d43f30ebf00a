/*
 * Builds and wires the application's whole object graph. The constructor creates the stores, the
 * service client, the realtime channel, and the chat, message, preview, update, settings and
 * desktop-host services, mostly as QObject children of this root, and connects their signals to
 * one another. Construction order matters: later services capture pointers made earlier, and a few
 * lambdas check members that are only filled in further down. start() then creates the main view,
 * applies the UI policy, registers the image provider, starts routing, loads the root QML and
 * shows the window. loadRoot runs again whenever the theme store asks for a reload, and the
 * destructor drops the view before the children it reads are deleted.
 */
#include "CompositionRoot.h"

#include "chat/turn/ChannelWiring.h"
#include "chat/turn/ChatController.h"
#include "chat/conversations/ConversationStore.h"
#include "chat/messages/LinkOpener.h"
#include "chat/messages/MessageActions.h"
#include "chat/messages/ServiceImages.h"
#include "chat/turn/FrameDispatcher.h"
#include "chat/activity/TaskPanels.h"
#include "chat/markdown/MarkdownImages.h"
#include "chat/markdown/MessageMarkdown.h"
#include "chat/notices/NotificationCenter.h"
#include "chat/conversations/SidebarState.h"
#include "chat/turn/UIStore.h"
#include "chat/messages/VideoPosters.h"
#include "core/ApiClient.h"
#include "core/AuthStore.h"
#include "core/BuildConfig.h"
#include "core/Clock.h"
#include "core/ConfirmDialog.h"
#include "core/ConnectionStatusStore.h"
#include "core/KeyValueStore.h"
#include "localfiles/LocalFileAccess.h"
#include "core/NetworkStatus.h"
#include "core/PresenceReporter.h"
#include "core/PrivateTempDir.h"
#include "core/RealtimeChannel.h"
#include "core/Router.h"
#include "core/SystemAppearance.h"
#include "core/Toasts.h"
#ifdef LUMOVA_HAVE_PREVIEW_ENGINE
#include "preview/engine/FileViewer.h"
#include "preview/engine/PreviewRequests.h"
#endif
#ifdef LUMOVA_HAVE_PREVIEW_MEDIA
#include "preview/media/MediaPlayerState.h"
#endif
#include "host/Clipboard.h"
#include "host/HostApplication.h"
#include "host/HostCommands.h"
#include "host/KeychainSecretStore.h"
#include "core/SecretStore.h"
#include "host/PerfProbe.h"
#include "host/WindowLifecycle.h"
#include "host/autostart/Autostart.h"
#include "host/autostart/AutostartBridge.h"
#include "host/menu/AboutBox.h"
#include "host/menu/AppMenu.h"
#include "host/menu/AppTray.h"
#include "host/policy/UiPolicy.h"
#include "host/update/InstallLocation.h"
#include "host/update/UpdateCommands.h"
#include "host/update/UpdateFlow.h"
#include "core/UpdateBridge.h"
#include "host/files/Dialogs.h"
#include "host/files/FileFetcher.h"
#include "host/files/SaveService.h"
#include "host/files/Share.h"
#include "host/files/ShareService.h"
#include "host/files/StandardFolders.h"
#include "host/platform/Platform.h"
#include "preview/engine/PreviewRequests.h"
#include "preview/window/PreviewServices.h"
#include "preview/window/PreviewWindowPlugins.h"
#include "session/AppRoot.h"
#include "session/SignInController.h"
#include "session/WorkspacePickerController.h"
#include "settings/SettingsStore.h"
#include "settings/dialog/AboutController.h"
#include "settings/dialog/AccountController.h"
#include "settings/dialog/SettingsDialog.h"
#include "settings/dialog/UsageController.h"
#include "settings/dialog/WorkspaceController.h"
#include "settings/ThemeStore.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickView>
#include <QStandardPaths>

namespace lumova {

namespace {
// The root QML file that loadRoot loads, both at start and on every reload the theme store
// requests.
const QUrl kRootQml(QStringLiteral("qrc:/qt/qml/Lumova/App/Main.qml"));

// Message content fetched into memory through a file fetcher (which holds the token rule).
FetchContent fetchThrough(FileFetcher* fetcher) {
    // Adapts the fetcher's file-oriented fetch to the FetchContent callback shape. The two string
    // arguments are passed empty, and on success the data is moved out together with its MIME
    // type. The lambda keeps the raw fetcher pointer, so the fetcher must live as long as any copy
    // of the returned function; every fetcher passed here is a child of the root.
    return [fetcher](const QUrl& url, QObject* context, std::function<void(Result<FetchedContent>)> done) {
        fetcher->fetchAsFile(url, QString(), QString(), context, [done = std::move(done)](FetchResult r) {
            // Returns right after reporting the error, so r.value() is only read on success.
            if (!r.ok()) return done(r.error());
            done(FetchedContent{std::move(r.value().data), r.value().mimeType});
        });
    };
}
}

// Each service receives the shared ones it depends on through its constructor or a Services
// struct, so a member must be created before the first line that passes it on.
CompositionRoot::CompositionRoot(HostApplication* app, StartupOptions options, QObject* parent)
    : QObject(parent), m_app(app), m_options(std::move(options)) {
    const QString defaultDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A relative dataDir option becomes absolute. The resulting path also decides the keychain
    // service name and where the storage, auth and poster cache files go.
    m_dataDir = m_options.dataDir.isEmpty() ? defaultDir : QDir(m_options.dataDir).absolutePath();
    // Creates the folder up front so storage.json and auth.json can be written into it later.
    QDir().mkpath(m_dataDir);

    // The single clock handed to nearly every service below, so all timers and timestamps come
    // from one source.
    m_clock = new SystemClock(this);
    // What the views may reach: the service (and static content) origins, and local files in the
    // private temporary folders and the poster cache.
    {
        // The service origin is always allowed. The static content origin is added only when the
        // build constant gives a valid, non-empty URL.
        QList<QUrl> origins{m_options.endpoints.serviceUrl};
        if (const QUrl staticUrl(QStringLiteral(LUMOVA_STATIC_URL)); staticUrl.isValid() && !staticUrl.isEmpty())
            origins << staticUrl;
        const QString temp = privateTempDir(QStringLiteral("lmv-preview"));
        // Allows the parent of the private preview temp folder rather than the folder itself, or
        // an empty path when no temp folder could be made. The poster cache is the second allowed
        // folder, and it must match the folder VideoPosters writes to.
        m_policy = new UiPolicy(origins, {temp.isEmpty() ? QString() : QFileInfo(temp).path(), posterCacheDir()},
                                this);
    }
    MessageMarkdown::setDefaultClock(m_clock);  // streaming re-parses pace on the app's clock
    // The persistent store lives in storage.json inside the data folder. The second store is built
    // with no file path and is handed only to the presence reporter.
    m_store = new KeyValueStore(QDir(m_dataDir).filePath(QStringLiteral("storage.json")), this);
    m_launchStore = new KeyValueStore(QString(), this);
    // A separate data folder gets its own keychain entries, so demos never touch the real session.
    const QString keychainService = m_dataDir == defaultDir
                                        ? QStringLiteral("Lumova")
                                        : QStringLiteral("Lumova:%1").arg(m_dataDir);
    // With a separate data folder, the service name is the default name followed by a colon and
    // the absolute folder path.
    m_secrets = new KeychainSecretStore(keychainService, this);
    // Auth state is split between auth.json (through the persistent store) and the keychain secret
    // store, and both are tied to the data folder chosen above.
    m_auth = new AuthStore(AuthStorage(m_store, QDir(m_dataDir).filePath(QStringLiteral("auth.json"))),
                           m_secrets, m_clock, this);
    m_network = new QNetworkAccessManager(this);
    // The client reads its tokens from the auth store. The fetchers and the preview services later
    // borrow its authorize() to add the same token rule to their own requests.
    m_api = new ApiClient(m_network, m_options.endpoints, m_auth, this);
    m_presence = new PresenceReporter(m_api, m_auth, m_store, m_launchStore, this);
    m_toasts = new Toasts(m_clock, this);
#ifdef LUMOVA_HAVE_PREVIEW_ENGINE
    // The preview engine keeps this callback, so the toasts pointer is guarded and the callback
    // does nothing once Toasts is gone.
    preview::setSaveNotifier([toasts = QPointer<Toasts>(m_toasts)](bool ok, const QString& text) {
        if (!toasts) return;
        ok ? toasts->success(text) : toasts->error(text);
    });
#endif
    m_confirm = new ConfirmDialog(this);
    m_router = new Router(this);
    m_settings = new SettingsStore(m_store, m_options.endpoints.realtimeUrl.toString(QUrl::RemoveQuery) +
                                                 (m_options.endpoints.realtimeUrl.path().endsWith(u'/') ? "" : "/"),
                                   this);
    m_appearance = createSystemAppearance(this);
    m_theme = new ThemeStore(m_store, m_appearance, this);
    m_lifecycle = new WindowLifecycle(this);
    // HostCommands takes ownership of its own clipboard object and gets the auth.json path in the
    // data folder.
    m_host = new HostCommands(m_lifecycle, std::make_unique<SystemClipboard>(), m_clock,
                              QDir(m_dataDir).filePath(QStringLiteral("auth.json")), this);
    m_signIn = new SignInController(m_api, m_auth, m_router, m_store, m_secrets, m_toasts, this);
    m_picker = new WorkspacePickerController(m_api, m_auth, m_router, this);
    m_root = new AppRoot(m_auth, m_router, m_settings, m_theme, this);
    m_networkStatus = createNetworkStatus(this);
    // The channel's client token is a build constant, and its platform name comes from the OS
    // product type, mapped by the presence reporter.
    m_channel = new RealtimeChannel(
        RealtimeConfig{m_options.endpoints.realtimeUrl, QStringLiteral(LUMOVA_REALTIME_CLIENT_TOKEN),
                       PresenceReporter::platformName(QSysInfo::productType())},
        m_auth, m_store, m_clock, m_networkStatus, this);
    m_connection = new ConnectionStatusStore(m_networkStatus, m_channel, this);
    m_conversations = new ConversationStore(requestThrough(m_api), m_auth, m_store, m_clock, this);
    m_sidebar = new SidebarState(requestThrough(m_api), m_auth, m_store, m_clock, this);
    // Avatars are pictures from the network: through the image provider like message pictures.
    m_sidebar->setAvatarResolver([this](const QString& avatar) {
        return m_messageActions ? m_messageActions->imageSource(m_api->avatarUrl(avatar), QString()) : QString();
    });
    m_wiring = new ChannelWiring(m_channel, m_conversations, m_auth, this);
    // The dialogs, standard folders and share sheet are owned here through unique_ptr, while the
    // services below keep only raw pointers from get(), so these must outlive them.
    m_dialogs = std::make_unique<WidgetDialogs>();
    m_folders = std::make_unique<SystemStandardFolders>();
    m_shareSheet = createSystemShare();
    m_fetcher = new FileFetcher(
        m_network, [api = m_api](QNetworkRequest& request) { return api->authorize(request); }, this);
    m_share = new ShareService(m_shareSheet.get(), m_toasts, m_clock, ShareService::fetchWith(m_fetcher),
                               this);
    // The save folder is read from the settings on each save rather than captured once, so a
    // change in the settings applies to the next save.
    m_saveService = new SaveService({m_dialogs.get(), m_folders.get(),
                                     [settings = m_settings] { return settings->saveDir(); }, m_toasts,
                                     m_clock, m_share},
                                    this);
    // Pictures inside assistant Markdown: the token only for the service's origin, downloads
    // through the save-as flow.
    auto fetchWithin = [this](qint64 maxBytes) {
        // Each call makes a separate fetcher with its own byte cap. The Markdown images therefore
        // get one fetcher limited for display and another for downloads, both children of the
        // root.
        auto* fetcher = new FileFetcher(
            m_network, [api = m_api](QNetworkRequest& request) { return api->authorize(request); }, this);
        fetcher->setMaxBytes(maxBytes);
        return fetchThrough(fetcher);
    };
    // Owned only through its parent; no member keeps the pointer.
    new MarkdownImages(
        {fetchWithin(MarkdownImages::kMaxFetchBytes), fetchWithin(MarkdownImages::kMaxDownloadBytes),
         [save = m_saveService](const QByteArray& bytes, const QString& name, const QString& mime) {
             save->saveBlob(bytes, name, mime, {});
         },
         [save = m_saveService](const QString& base64, const QString& name, const QString& mime) {
             save->saveBase64(base64, name, mime, SaveService::PathCallback{});
         },
         [toasts = m_toasts](const QString& text) { toasts->error(text); }},
        this);
    // Errors reported by incoming frames are emitted as the API client's serviceError signal, so
    // they take the same route to the UI store's broadcast banner as errors from HTTP requests.
    m_dispatcher = new FrameDispatcher(
        {m_conversations, m_clock, m_toasts,
         [channel = m_channel](const QJsonObject& frame, const QString& convId) {
             channel->send(frame, convId);
         },
         [save = m_saveService](const QString& base64, const QString& name, const QString& target,
                                std::function<void(const QString&)> done) {
             // The chat says "「name」保存失败，可点卡片重新下载" itself.
             save->autoSaveBase64(base64, name, target, std::move(done),
                                  SaveService::FailureToast::ByCaller);
         },
         [this](int code, const QString& message) { emit m_api->serviceError(code, message); }},
        this);
    connect(m_channel, &RealtimeChannel::frameReceived, m_dispatcher, &FrameDispatcher::handleFrame);
    // A signal-to-signal connection: broadcasts become serviceError, which the UI store receives
    // through the connection made just below.
    connect(m_channel, &RealtimeChannel::broadcast, m_api, &ApiClient::serviceError);
    // The sign-in page alone would not say why the user is back there.
    connect(m_channel, &RealtimeChannel::sessionRefused, m_toasts,
            [toasts = m_toasts] { toasts->error(QString::fromUtf8(RealtimeChannel::kSessionExpired)); });
    // Created after the broadcast forwarding above; the forwarding needs only m_api, so the order
    // is harmless.
    m_ui = new UIStore(this);
    connect(m_api, &ApiClient::serviceError, m_ui, &UIStore::pushBroadcast);
    // Credits are back: the "credits used up" banner goes.
    connect(m_sidebar, &SidebarState::creditsRestored, m_ui, [ui = m_ui] { ui->dismissBroadcast(452); });
    // The user menu's "通知" opens the notification centre; closing it refreshes the unread count.
    auto* notifications = new NotificationCenter(requestThrough(m_api), QTimeZone::systemTimeZone(), {}, this);
    // Only the "notifications" feature is handled here; "settings" and "workspaces" are handled by
    // the settings dialog's connection.
    connect(m_sidebar, &SidebarState::featureRequested, notifications, [notifications](const QString& name) {
        if (name == QLatin1String("notifications")) notifications->open();
    });
    connect(notifications, &NotificationCenter::closed, m_sidebar, &SidebarState::refreshUnread);
    // The chat controller gets no pointers to the channel, host or dialogs, only small functions.
    // Each lambda captures the single pointer it needs, while clipboard text is read from the Qt
    // clipboard directly.
    ChatController::Services chat;
    chat.store = m_conversations;
    chat.ui = m_ui;
    chat.clock = m_clock;
    chat.toasts = m_toasts;
    chat.send = [channel = m_channel](const QJsonObject& frame, const QString& convId) {
        channel->send(frame, convId);
    };
    chat.ensureSession = [channel = m_channel](const QString& convId) { channel->ensureSession(convId); };
    chat.upload = uploadThrough(m_api);
    chat.workspaceId = [auth = m_auth] { return auth->currentWorkspaceId(); };
    chat.clipboardFiles = [host = m_host] { return host->readClipboardFiles(); };
    chat.clipboardText = [] { return QGuiApplication::clipboard()->text(); };
    chat.pickFiles = [dialogs = m_dialogs.get()](const QString& title, const QStringList& filters,
                                                 std::function<void(const QStringList&)> done) {
        dialogs->openFiles(title, filters, std::move(done));
    };
    m_chat = new ChatController(std::move(chat), this);
    // The dispatcher is set after construction and is also used by createLocalFileAccess just
    // below.
    m_chat->setDispatcher(m_dispatcher);
    // Needs the dispatcher, channel, conversation store and UI store made above, since it installs
    // the dispatcher's local-read handler and captures those services.
    createLocalFileAccess();
    // The task and sub-task panels and the compaction offer follow the current conversation.
    new TaskPanels(m_conversations, m_clock, this);

    MessageActions::Services actions;
    actions.store = m_conversations;
    actions.confirm = m_confirm;
    actions.toasts = m_toasts;
    actions.clock = m_clock;
    actions.baseUrl = m_options.endpoints.serviceUrl.toString();
    actions.fetch = fetchThrough(m_fetcher);
    actions.saveBytes = [save = m_saveService](const QByteArray& bytes, const QString& name, const QString& mime) {
        save->saveBlob(bytes, name, mime, {});
    };
    actions.saveBase64 = [save = m_saveService](const QString& base64, const QString& name, const QString& mime) {
        save->saveBase64(base64, name, mime, SaveService::PathCallback{});
    };
    actions.share = [save = m_saveService](const QString& base64, const QString& name, const QString& mime,
                                           const QString& url, const QString& title) {
        save->share(base64, name, mime, url, title);
    };
    // Reads the clipboard back after setting it and reports whether a non-null image is now there.
    actions.copyImage = [](const QImage& image) {
        QGuiApplication::clipboard()->setImage(image);
        return !QGuiApplication::clipboard()->image().isNull();
    };
    actions.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
    // Previews and media open through the process-wide PreviewRequests instance, not through a
    // pointer held here.
    actions.openPreview = [](const QVariantMap& properties) {
        preview::PreviewRequests::instance()->openPreview(properties);
    };
    actions.openMedia = [](const QVariantMap& properties) { preview::PreviewRequests::instance()->openMedia(properties); };
    // Placed after the save and share services and the toasts exist, because the preview services
    // capture all of them.
    wirePreviewWindow();
    // Adds the path to the UI policy so the views may then load that local file.
    actions.exposeLocalFile = [policy = m_policy](const QString& path) { policy->exposeFile(path); };
#ifdef LUMOVA_HAVE_PREVIEW_MEDIA
    // The media player window shares through the share service (its failures become toasts).
    preview::MediaPlayerState::setShareHandler(
        [share = QPointer<ShareService>(m_share)](const QUrl& address, const QString& name, const QString& mime) {
            if (share) share->shareAddress(address, name, mime);
        });
#endif
    // From here on, the sidebar's avatar resolver finds a MessageActions and returns real image
    // sources.
    m_messageActions = new MessageActions(std::move(actions), this);
    // Poster frames of videos: fetched like other message content, kept in the cache folder (or
    // beside a separate data folder's files).
    VideoPosters::Options posters;
    posters.clock = m_clock;
    // Posters are fetched and resolved through MessageActions, so they follow the same token rule
    // and URL resolution as other message content.
    posters.fetch = [actions = m_messageActions](const QUrl& url, QObject* context,
                                                 std::function<void(Result<FetchedContent>)> done) {
        actions->fetchContent(url, context, std::move(done));
    };
    posters.resolve = [actions = m_messageActions](const QString& value) { return actions->resolve(value); };
    // The same folder that the UI policy allows at the top of this constructor, so the views may
    // read the cached posters.
    posters.cacheDir = posterCacheDir();
    m_videoPosters = new VideoPosters(std::move(posters), this);

    connect(m_auth, &AuthStore::newChatEnabledRequested, m_host,
            [this](bool enabled) { m_host->setNewChatEnabled(enabled); });

    // Must come before createSettingsDialog and UpdateFlow, both of which use the update commands
    // it creates.
    createUpdater();

    // The desktop host: start at login, the application menu and the tray.
    m_autostartService = createSystemAutostart();
    // The autostart service must exist before createSettingsDialog, which decides from it whether
    // to offer the start-at-login switch.
    m_autostart = new AutostartBridge(m_autostartService.get(), this);
    createSettingsDialog();
    m_about = new AboutBox(m_clock->nowMs(), this);
    m_updates = new UpdateFlow(m_updateCommands, {}, this);
    AppMenu::Services menu;
    menu.window = m_lifecycle;
    menu.about = [about = m_about] { about->show(); };
    menu.checkUpdate = [updates = m_updates] { updates->start(); };
    menu.quit = [app = m_app] { app->requestQuit(); };
    menu.store = m_store;
    m_menu = new AppMenu(std::move(menu), this);
    // Syncs the menu once with the current state; the connection below keeps it in step
    // afterwards.
    m_menu->setNewChatEnabled(m_host->newChatEnabled());
    connect(m_host, &HostCommands::newChatEnabledChanged, m_menu,
            [this] { m_menu->setNewChatEnabled(m_host->newChatEnabled()); });
    // "menu-new-chat": a new conversation on the chat page, whether or not the window shows.
    connect(m_menu, &AppMenu::newChatRequested, m_conversations, [this] {
        // On any other page the menu command does nothing.
        if (m_root->page() == QLatin1String("chat")) m_conversations->createConversation();
    });
    m_tray = new AppTray(m_lifecycle, this);
    connect(m_app, &HostApplication::quitting, m_lifecycle, [this] { m_lifecycle->setQuitting(true); });
    connect(m_app, &QGuiApplication::applicationStateChanged, m_lifecycle, [this](Qt::ApplicationState s) {
        // Re-activation (Dock icon) brings a hidden window back.
        if (s == Qt::ApplicationActive && m_view && !m_view->isVisible()) m_lifecycle->showAndFocus();
    });
    connect(m_theme, &ThemeStore::allDataCleared, m_conversations, &ConversationStore::forgetSavedChoice);
    // Queued, so loadRoot runs from the event loop after the emitting call has returned, not while
    // the code that asked for the reload is still running.
    connect(m_theme, &ThemeStore::reloadRequested, this, &CompositionRoot::loadRoot, Qt::QueuedConnection);
}

// The QObject children created in the constructor are deleted by the base destructor after this
// body, so resetting the view here is what puts it first.
CompositionRoot::~CompositionRoot() {
    // The view (and its QML) goes before the stores it reads.
    m_view.reset();
    // A sign-out's keychain removal finishes before the process ends (bounded).
    if (m_secrets) m_secrets->settle(kSecretSettleMs);
}

// The preview window: the service client's token rule, the save and share services, toasts.
void CompositionRoot::wirePreviewWindow() {
    // Fills the process-wide preview services struct with this root's network, token rule, save
    // and share services and clock, after the preview window's QML modules are imported.
    preview::importPreviewWindowModules();
    // Content handed to the save and share services is read into memory: bounded.
    constexpr qint64 kMaxInMemory = 1024LL * 1024 * 1024;
    auto readAll = [](const QString& path) -> std::optional<QByteArray> {
        QFile file(path);
        // The size is checked before reading, so a file over 1 GiB (1073741824 bytes) or one that
        // cannot be opened yields nullopt without being read.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxInMemory) return std::nullopt;
        return file.readAll();
    };
    preview::PreviewServices& s = preview::previewServices();
    s.network = m_network;
    s.authorize = [api = m_api](QNetworkRequest& request) { return api->authorize(request); };
    s.serviceUrl = m_options.endpoints.serviceUrl;
    s.toast = [toasts = m_toasts](const QString& kind, const QString& text) { toasts->show(kind, text); };
    s.save = [save = m_saveService, toasts = m_toasts, readAll](const QString& path, const QString& name,
                                                               const QString& mime) {
        const auto bytes = readAll(path);
        // Content too large to read, or unreadable, is not saved; the user gets an error toast
        // instead.
        if (!bytes) return toasts->error(QStringLiteral("下载失败：文件过大，请用默认应用打开后另存"));
        save->saveBlob(*bytes, name, mime, {});
    };
    s.share = [share = m_share, readAll](const QString& path, const QString& name, const QString& mime,
                                         const QString& url, const QString& title) {
        ShareService::Input input;
        // With no path, or with a file that cannot be read within the limit, the share still goes
        // ahead with only the URL and title.
        if (!path.isEmpty())
            if (const auto bytes = readAll(path)) input.file = SharedFile{name, mime, *bytes};
        input.url = url;
        input.title = title;
        share->shareToSystem(input);
    };
    s.nowMs = [clock = m_clock] { return clock->nowMs(); };
    s.desktopHost = true;
}

void CompositionRoot::createUpdater() {
    // The update service of this installation: a bundle replaces itself, a package is updated by
    // its package manager, anything else (a build tree) only checks.
    const Installation installation = detectInstallation(QCoreApplication::applicationFilePath());
    UpdateCommands::Services updates;
    updates.network = m_network;
    updates.config.serviceBase = m_options.endpoints.serviceUrl;
    updates.config.target = currentUpdateTarget();
    updates.config.currentVersion = QStringLiteral(LUMOVA_VERSION);
    updates.config.publicKey = QByteArrayLiteral(LUMOVA_UPDATE_PUBLIC_KEY);
    updates.config.bundleDir = installation.bundleDir;
    // Overrides the config's bundle check only when detection found one.
    if (!installation.bundleCheck.isEmpty()) updates.config.bundleCheck = installation.bundleCheck;
    updates.config.packageManager = installation.packageManager;
    updates.restart = [this, program = installation.relaunch] {
        // The lock goes first: the new process must find no primary to hand over to.
        if (m_beforeRestart) m_beforeRestart();
        // Passes the current arguments on without the program name.
        QStringList arguments = QCoreApplication::arguments().mid(1);
        // The quit is requested whether or not the new process started; a failure is only logged.
        if (!QProcess::startDetached(program, arguments))
            qWarning().noquote() << "[updater] restart failed:" << program;
        m_app->requestQuit();
    };
    m_updateCommands = new UpdateCommands(std::move(updates), this);
    UpdateBridge::Services bridge;
    bridge.clock = m_clock;
#ifndef Q_OS_MACOS
    bridge.readonlyGuide = false;  // its steps are about the Applications folder
#endif
    bridge.check = [updates = m_updateCommands](QObject* context, std::function<void(UpdateBridge::Update, QString)> done) {
        updates->checkForUpdate(context, std::move(done));
    };
    bridge.install = [updates = m_updateCommands](QObject* context, std::function<void(const QJsonObject&)> onEvent,
                                                  std::function<void(QString)> failed) {
        // The bridge's callbacks arrive in the order event, failure, while installUpdateSimple
        // takes failure first, so the lambda swaps them.
        updates->installUpdateSimple(context, std::move(failed), std::move(onEvent));
    };
    m_updateBridge = new UpdateBridge(std::move(bridge), this);
}

void CompositionRoot::createLocalFileAccess() {
    LocalFileAccess::Services files;
    files.store = m_store;
    // A numeric id becomes an integer string (1234567.0 gives "1234567"), because
    // QJsonValue::toString returns an empty string for numbers; string ids pass through, and a
    // missing id gives an empty string.
    files.userId = [auth = m_auth] {
        const QJsonValue id = auth->user().value(QStringLiteral("id"));
        return id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString();
    };
    // Answers go to the request's conversation, followed to its service id.
    files.send = [channel = m_channel, store = m_conversations](const QJsonObject& frame, const QString& convId) {
        // An empty conversation id falls back to the current conversation.
        const QString target = convId.isEmpty() ? store->currentConversationId() : convId;
        channel->send(frame, store->resolveConversationId(target));
    };
    files.upload = [api = QPointer<ApiClient>(m_api)](const MultipartForm& form, QObject* context,
                                                      ApiClient::Callback done) {
        // Once the API client is gone, the callback is still called once, with a network error
        // whose code is 0.
        if (!api) return done(ApiError{0, QStringLiteral("网络错误"), ApiError::Kind::Network});
        api->upload(QString::fromLatin1(LocalFileAccess::kUploadPath), form, nullptr, context, std::move(done));
    };
    files.publishPending = [ui = m_ui](const QVariantMap& request) { ui->setPendingLocalRead(request); };
    m_localFiles = new LocalFileAccess(std::move(files), this);
    // Returning true tells the dispatcher that the request was taken, and the result goes back
    // later through the send function above.
    m_dispatcher->setLocalReadHandler([access = m_localFiles](const LocalReadRequest& r) {
        access->handleRequest(r.id, r.path, r.kind, r.convId);
        return true;
    });
    // Pending local-file requests are cancelled only when the token change leaves the user signed
    // out; a refreshed token keeps them.
    connect(m_auth, &AuthStore::tokenChanged, m_localFiles, [this] {
        if (!m_auth->signedIn()) m_localFiles->cancelAll();
    });
    connect(m_auth, &AuthStore::userChanged, m_localFiles, &LocalFileAccess::grantsChanged);
    // Clearing all app data also drops every local-file grant.
    connect(m_theme, &ThemeStore::allDataCleared, m_localFiles, &LocalFileAccess::clearAllGrants);
}

void CompositionRoot::createSettingsDialog() {
    SettingsDialog::Services dialog;
    dialog.settings = m_settings;
    dialog.theme = m_theme;
    dialog.confirm = m_confirm;
    dialog.pickFolder = [save = m_saveService](const QString& current, QObject* context,
                                               std::function<void(const QString&, SettingsDialog::Failure)> done) {
        // The callback is dropped when the requesting object is gone. This picker never reports a
        // failure; it always passes nullopt.
        save->pickSaveDirectory(current, [context = QPointer<QObject>(context), done](const QString& path) {
            if (context) done(path, std::nullopt);
        });
    };
    // Start at login through the platform's service; without one the switch shows disabled.
    if (IAutostart* autostart = m_autostartService.get()) {
        dialog.queryAutoStart = [autostart](QObject*, std::function<void(std::optional<bool>)> done) {
            done(autostart->isAutoStartEnabled());
        };
        dialog.setAutoStart = [autostart](bool on, QObject*, std::function<void(SettingsDialog::Failure)> done) {
            done(autostart->setAutoStart(on));
        };
    }
    auto* settingsDialog = new SettingsDialog(std::move(dialog), this);

    // Reuses the existing LinkOpener instance, or creates one owned by this root when none exists
    // yet.
    auto* links = LinkOpener::instance() ? LinkOpener::instance() : new LinkOpener({}, this);
    AboutController::Services about;
    about.api = m_api;
    about.serviceBase = m_options.endpoints.serviceUrl.toString();
    about.version = QStringLiteral(LUMOVA_VERSION);
    about.openUrl = [links](const QUrl& url) { return links->open(url.toString()); };
    about.checkForUpdate = [updates = m_updateCommands](QObject* context,
                                                        std::function<void(Result<std::optional<UpdateInfo>>)> done) {
        // An error string becomes a network ApiError, no update becomes an empty optional, and an
        // update is reduced to its version and body fields.
        updates->checkForUpdate(context, [done](std::optional<QJsonObject> update, QString error) {
            if (!error.isEmpty()) return done(ApiError{0, error, ApiError::Kind::Network});
            if (!update) return done(std::optional<UpdateInfo>());
            done(std::optional<UpdateInfo>(UpdateInfo{update->value(u"version").toString(), update->value(u"body").toString()}));
        });
    };
    about.installUpdate = [updates = m_updateCommands](QObject* context, std::function<void(AboutController::Failure)> done) {
        updates->installUpdateSimple(context, [done](QString error) { done(error); });
    };
    // The about, usage and workspace controllers are owned only through their parent; the dialog's
    // connection below captures two of them by value.
    new AboutController(std::move(about), this);

    AccountController::Services account;
    account.api = m_api;
    account.auth = m_auth;
    account.toasts = m_toasts;
    account.store = m_store;
    account.secrets = m_secrets;
    account.scrambleKey = QByteArrayLiteral(LUMOVA_PASSWORD_SCRAMBLE_KEY);
    account.pickFiles = [dialogs = m_dialogs.get()](const QString& title, const QStringList& filters,
                                                    std::function<void(const QStringList&)> done) {
        dialogs->openFiles(title, filters, std::move(done));
    };
    auto* accountTab = new AccountController(std::move(account), this);
    auto* workspaces = new WorkspaceController({m_api, m_auth, m_toasts, m_confirm}, this);
    new UsageController(m_api, m_clock, this);

    // The account form and the workspace list refresh whenever their tab becomes active (the
    // usage and about tabs load when they are shown).
    connect(settingsDialog, &SettingsDialog::tabActivated, this, [=](const QString& tab) {
        // Only these two tabs refresh on activation; any other tab name is ignored here.
        if (tab == u"account") accountTab->fill();
        else if (tab == u"workspace") workspaces->reload();
    });
    // The user menu's "设置", the sidebar's "工作空间" and settings links in messages open it.
    connect(m_sidebar, &SidebarState::featureRequested, settingsDialog, [settingsDialog](const QString& name) {
        // "workspaces" opens the dialog directly at the workspace tab.
        if (name == u"settings") settingsDialog->open();
        else if (name == u"workspaces") settingsDialog->open(QStringLiteral("workspace"));
    });
    connect(m_conversations, &ConversationStore::settingsTabRequestChanged, settingsDialog, [this, settingsDialog] {
        const QString tab = m_conversations->settingsTabRequest();
        // Only a tab the dialog knows opens it and clears the request.
        if (!SettingsDialog::tabs().contains(tab)) return;
        settingsDialog->open(tab);
        m_conversations->clearSettingsTabRequest();
    });
    connect(m_auth, &AuthStore::loggingOut, settingsDialog, &SettingsDialog::close);
}

// Without a dataDir option the poster cache goes in the system cache location; with one it goes
// under cache/ in the data folder. The UI policy and VideoPosters both use this path, so they must
// agree.
QString CompositionRoot::posterCacheDir() const {
    return m_options.dataDir.isEmpty() ? QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                             .filePath(QStringLiteral("video-posters"))
                                       : QDir(m_dataDir).filePath(QStringLiteral("cache/video-posters"));
}

// Expects start() to have created the view. On a reload the old source is cleared and the
// component cache emptied so the QML files are read again; the first load skips this step.
void CompositionRoot::loadRoot() {
    if (m_view->source().isValid()) {
        m_view->setSource(QUrl());
        m_view->engine()->clearComponentCache();
    }
    m_view->setSource(kRootQml);
    // Load errors are only logged; the window is still shown.
    for (const QQmlError& error : m_view->errors()) qWarning().noquote() << "[ui]" << error.toString();
}

// The policy and the image provider are installed on the engine before any QML loads, and the
// route is started before the root QML is loaded.
void CompositionRoot::start() {
    m_view = std::make_unique<QQuickView>();
    m_view->setObjectName(QStringLiteral("main"));
    m_view->setTitle(QStringLiteral("Lumova"));
    m_view->resize(m_options.windowSize.isValid() ? m_options.windowSize : QSize(1000, 680));
    m_view->setMinimumSize(QSize(360, 500));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Fills the window with the theme's background before the QML draws; the themeChanged
    // connection below keeps it in step.
    m_view->setColor(m_theme->isDark() ? QColor(0x11, 0x13, 0x18) : QColor(0xf4, 0xf5, 0xf8));
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_policy->apply(m_view->engine());
    // Screenshot runs leave out the open gate and, further down, update polling.
    if (m_options.screenshotPath.isEmpty()) m_policy->installOpenGate();
    // Message images on the service come through the fetcher, which holds the bearer token.
    auto* images = new ServiceImageProvider(
        [actions = m_messageActions](const QUrl& url, QObject* context,
                                     std::function<void(Result<FetchedContent>)> done) {
            actions->fetchContent(url, context, std::move(done));
        },
        m_messageActions);
    // …and the poster frames of videos.
    images->setPosters([posters = m_videoPosters](const QString& token, QObject* context,
                                                  std::function<void(const QByteArray&)> done) {
        posters->poster(token, context, std::move(done));
    });
    // QQmlEngine takes ownership of the provider, which is registered under the name the message
    // QML uses for its image URLs.
    m_view->engine()->addImageProvider(QLatin1String(MessageActions::kImageProvider), images);
    m_lifecycle->setWindow(m_view.get());

    m_root->start(m_options.initialRoute);
    if (m_options.screenshotPath.isEmpty()) m_updateBridge->startUpdatePolling();
    connect(m_theme, &ThemeStore::themeChanged, m_view.get(), [this] {
        m_view->setColor(m_theme->isDark() ? QColor(0x11, 0x13, 0x18) : QColor(0xf4, 0xf5, 0xf8));
    });
    // Adds the perf lines used by the startup benchmark, with a 1000 ms settle time.
    if (PerfProbe::enabled()) PerfProbe::attach(m_view.get(), 1000);
    loadRoot();
    applyWindowChrome(m_view.get());
    m_view->show();
    if (!m_options.screenshotPath.isEmpty()) scheduleScreenshot();
}

// A screenshot run saves one image of the window and then quits, whether or not the save
// succeeded.
void CompositionRoot::scheduleScreenshot() {
    // The first page has settled once the session is loaded and its first requests (the captcha,
    // the workspace list) had time to come back.
    auto grab = [this] {
        // The wait runs on the app's clock, 1500 ms after the root is ready.
        m_clock->singleShot(1500, this, [this] {
            const QImage image = m_view->grabWindow();
            const bool ok = image.save(m_options.screenshotPath);
            qInfo().noquote() << (ok ? "[ui] screenshot saved to" : "[ui] screenshot failed:")
                              << m_options.screenshotPath;
            m_app->requestQuit();
        });
    };
    // When the root is not ready yet, the single-shot connection makes grab run once, on the first
    // readiness change.
    if (m_root->ready())
        grab();
    else
        connect(m_root, &AppRoot::readyChanged, this, grab, Qt::SingleShotConnection);
}

}  // namespace lumova
