#pragma once

#include <QObject>
#include <QPointer>

namespace lumova {

class ApiClient;
class AuthStore;
class KeyValueStore;

// Tells the service once per launch which client version runs on which platform. Tried again on
// every new token until one report succeeds.
class PresenceReporter : public QObject {
    Q_OBJECT
public:
    static constexpr auto kLaunchKey = "lmv-presence-reported";
    static constexpr auto kVersion = "1.0.0";

    PresenceReporter(ApiClient* api, AuthStore* auth, KeyValueStore* persistent,
                     KeyValueStore* perLaunch, QObject* parent = nullptr);

    void report();
    bool reported() const { return m_reported; }
    // "windows", "macos", "linux" or "unknown" for the running system.
    static QString platformName(const QString& productType);

signals:
    void reportedChanged();

private:
    ApiClient* m_api;
    AuthStore* m_auth;
    KeyValueStore* m_persistent;
    KeyValueStore* m_perLaunch;
    bool m_reported = false;
    bool m_inFlight = false;
};

}  // namespace lumova
