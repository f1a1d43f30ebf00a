#pragma once

#include "Updater.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace lumova {

// The host's update commands: check_for_update, install_update and install_update_simple. Every
// call obtains a fresh updater and checks again; only one install runs at a time.
class UpdateCommands : public QObject {
    Q_OBJECT
public:
    struct Services {
        QNetworkAccessManager* network = nullptr;
        UpdaterConfig config;
        // Whether the installation can replace itself: nullopt, or the message (see
        // checkMacInstallLocation). Empty: installationProblem() of the config.
        std::function<std::optional<QString>()> locationCheck;
        // Starts the new version and ends this process (the single-instance lock released first).
        std::function<void()> restart;
    };
    // A found release as the UI sees it: {version, body (text or null), date (text or null)}.
    using CheckResult = std::function<void(std::optional<QJsonObject> update, QString error)>;
    using Event = std::function<void(const QJsonObject& event)>;  // {"event": …, "data": …}
    using Failure = std::function<void(QString error)>;

    static inline const QString kLatest = QStringLiteral("当前已是最新版本");
    static inline const QString kBusy = QStringLiteral("已有更新正在进行，请稍候");

    explicit UpdateCommands(Services services, QObject* parent = nullptr);
    ~UpdateCommands() override;

    void checkForUpdate(QObject* context, CheckResult done);
    // Progress events on `onEvent`; on success "Downloaded" and a restart (no `failed` call).
    void installUpdate(QObject* context, Event onEvent, Failure failed);
    // The location check first, read-only failures mapped to "E_READONLY_INSTALL:…". `onEvent`
    // may be empty.
    void installUpdateSimple(QObject* context, Failure failed, Event onEvent = {});

    // Building blocks of the native flow.
    std::unique_ptr<Updater> createUpdater(QString* error) const;
    // Makes `updater` a child of these commands (it deletes itself later); nullptr stays nullptr.
    Updater* adopt(std::unique_ptr<Updater> updater);
    bool installing() const { return m_installing; }
    // Runs one download and install with `updater` (owned by the call); false when another
    // install runs (nothing starts then).
    bool install(std::unique_ptr<Updater> updater, const ReleaseManifest& release, Event onEvent,
                 std::function<void(QString error)> done);
    void cancelInstall();
    void restart();

    static QJsonObject updateInfo(const ReleaseManifest& release);
    static QJsonObject progressEvent(quint64 chunk, quint64 total);
    // nullopt, or why the configured installation cannot replace itself.
    std::optional<QString> locationProblem() const;

signals:
    void installingChanged();

private:
    void installChecked(QObject* context, Event onEvent, Failure failed, bool simple);
    void setInstalling(bool on);

    Services m_s;
    bool m_installing = false;
    Updater* m_active = nullptr;
};

}  // namespace lumova
