#pragma once

#include "core/QmlSingleton.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace lumova {

class Clock;

// The views' side of the updater: polls for a release in the background (10 s after start, then
// every 300 minutes), publishes the last result to the badge and its subscribers, and holds the
// update dialog's state (asked for, installing with progress, failed, or the read-only guide).
class UpdateBridge : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_OPTIONAL_SINGLETON(UpdateBridge)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY latestUpdateChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY latestUpdateChanged)
    Q_PROPERTY(QString badgeTooltip READ badgeTooltip NOTIFY latestUpdateChanged)
    // The dialog's body: "" (hidden), "readonly", "error", "installing" or "update".
    Q_PROPERTY(QString dialogState READ dialogState NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogNotes READ dialogNotes NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogError READ dialogError NOTIFY dialogChanged)
    // Download progress 0…1, or -1 while the size is unknown.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    using Update = std::optional<QJsonObject>;  // {version, body, date}
    struct Services {
        Clock* clock = nullptr;
        bool inHost = true;  // outside the host every operation does nothing
        // A read-only location shows the guide to move the application (macOS); elsewhere the
        // location's message is shown as a failure.
        bool readonlyGuide = true;
        // check_for_update: the release found (nullopt: none) or an error text.
        std::function<void(QObject* context, std::function<void(Update, QString error)>)> check;
        // install_update_simple with progress events; `failed` only on failure (success restarts).
        std::function<void(QObject* context, std::function<void(const QJsonObject& event)> onEvent,
                           std::function<void(QString error)> failed)>
            install;
    };

    static constexpr int kFirstCheckMs = 10'000;
    static constexpr int kPollMs = 300 * 60 * 1000;

    explicit UpdateBridge(Services services, QObject* parent = nullptr);
    ~UpdateBridge() override;

    bool inHost() const { return m_s.inHost; }
    Update latestUpdate() const { return m_latest; }
    bool hasUpdate() const { return m_latest.has_value(); }
    QString latestVersion() const;
    QString badgeTooltip() const;
    QString dialogState() const;
    QString dialogTitle() const;
    QString dialogNotes() const;
    QString dialogError() const { return m_error.value_or(QString()); }
    double progress() const;
    bool pollingStarted() const { return m_pollTimer != 0; }

    // Once; later calls (and calls outside the host) do nothing.
    Q_INVOKABLE void startUpdatePolling();
    // Checks now; on success publishes the result (null when there is none). A failure is logged
    // and changes nothing. `done` (optional) gets the result, or nullopt on failure.
    void checkSilently(std::function<void(Update)> done = {});
    Q_INVOKABLE void checkNow() { checkSilently(); }
    // Calls `listener` now with the current value and on every publication; returns the
    // operation that removes it.
    std::function<void()> subscribeUpdate(std::function<void(const Update&)> listener);
    Q_INVOKABLE void showUpdateDialog();
    Q_INVOKABLE void dismissUpdateDialog();
    Q_INVOKABLE bool isUpdateDialogRequested() const { return m_latest.has_value() && m_dialogRequested; }

    // The dialog's buttons: "立即更新" and every close ("稍后", "关闭", "我知道了").
    Q_INVOKABLE void install();
    Q_INVOKABLE void closeDialog();

signals:
    void latestUpdateChanged();
    void dialogChanged();
    void progressChanged();

private:
    void notify();

    Services m_s;
    Update m_latest;
    bool m_dialogRequested = false;
    quint64 m_pollTimer = 0;
    quint64 m_firstTimer = 0;
    // The clock may go first when the owner tears everything down: its timers end with it.
    QPointer<Clock> m_clockAlive;
    std::map<quint64, std::function<void(const Update&)>> m_listeners;
    quint64 m_nextListener = 1;
    // The dialog.
    Update m_dialogUpdate;
    bool m_installing = false;
    std::optional<QString> m_error;
    bool m_readonlyGuide = false;
    quint64 m_received = 0;
    quint64 m_total = 0;
};

}  // namespace lumova
