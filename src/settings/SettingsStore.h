/*
 * Declares the QML singleton for local preferences. All five properties share one changed signal,
 * so any setter refreshes every binding.
 */
#pragma once

#include "core/QmlSingleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumova {

class KeyValueStore;

// The user's local preferences, persisted as {state, version: 0} under "tarnel-settings".
class SettingsStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(SettingsStore)
    Q_PROPERTY(QString wsUrl READ wsUrl WRITE setWsUrl NOTIFY changed)
    Q_PROPERTY(QString themeMode READ themeMode WRITE setThemeMode NOTIFY changed)
    Q_PROPERTY(QString fontSize READ fontSize WRITE setFontSize NOTIFY changed)
    Q_PROPERTY(bool autoStart READ autoStart WRITE setAutoStart NOTIFY changed)
    Q_PROPERTY(QString saveDir READ saveDir WRITE setSaveDir NOTIFY changed)

public:
    // The key-value store key that holds the JSON document.
    static constexpr auto kKey = "tarnel-settings";

    // defaultWsUrl is used when no stored string is found.
    SettingsStore(KeyValueStore* store, QString defaultWsUrl, QObject* parent = nullptr);
    ~SettingsStore() override;

    QString wsUrl() const { return m_wsUrl; }
    QString themeMode() const { return m_themeMode; }
    QString fontSize() const { return m_fontSize; }
    bool autoStart() const { return m_autoStart; }
    QString saveDir() const { return m_saveDir; }

    void setWsUrl(const QString& value);
    void setThemeMode(const QString& value);  // "system", "light" or "dark"; others are ignored
    void setFontSize(const QString& value);   // "small", "medium" or "large"; others are ignored
    void setAutoStart(bool value);
    void setSaveDir(const QString& value);

    // Shared by load() and the setters. Both use exact, case-sensitive matches.
    static bool isThemeMode(const QString& value);
    static bool isFontSize(const QString& value);

signals:
    void changed();

private:
    void load();
    void persist();

    KeyValueStore* m_store;
    QString m_wsUrl;
    // Defaults that stay when the stored member is missing or fails its check.
    QString m_themeMode = QStringLiteral("system");
    QString m_fontSize = QStringLiteral("medium");
    bool m_autoStart = false;
    QString m_saveDir;
};

}  // namespace lumova
