#pragma once

#include "core/QmlSingleton.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace lumova {

class ConfirmDialog;
class SettingsStore;
class ThemeStore;

// The settings dialog: whether it is shown, its active tab, and the general tab's actions (theme
// mode, font size, start at login, the folder for delivered files, clearing local data). The
// other tabs have controllers of their own that follow `tabActivated`.
class SettingsDialog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    LUMOVA_SINGLETON(SettingsDialog)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString activeTab READ activeTab WRITE selectTab NOTIFY activeTabChanged)
    Q_PROPERTY(bool autoStartAvailable READ autoStartAvailable CONSTANT)
    Q_PROPERTY(bool autoStartBusy READ autoStartBusy NOTIFY autoStartBusyChanged)
    Q_PROPERTY(QString alertText READ alertText NOTIFY alertChanged)

public:
    // Answer of a host call that may fail: nothing on success, else the error's message (may be
    // empty).
    using Failure = std::optional<QString>;
    struct Services {
        SettingsStore* settings = nullptr;
        ThemeStore* theme = nullptr;
        ConfirmDialog* confirm = nullptr;
        // The native folder picker: the chosen folder, "" when cancelled, or a failure.
        std::function<void(const QString& current, QObject* context,
                           std::function<void(const QString& path, Failure failure)>)> pickFolder;
        // Start at login; both empty when the host offers none.
        std::function<void(QObject* context, std::function<void(std::optional<bool>)>)> queryAutoStart;
        std::function<void(bool on, QObject* context, std::function<void(Failure)>)> setAutoStart;
        // Clears local conversation data and reloads the views (ThemeStore::clearAllData when empty).
        std::function<void()> clearAllData;
    };

    static const QStringList& tabs();  // "general", "account", "workspace", "usage", "about"

    explicit SettingsDialog(Services services, QObject* parent = nullptr);
    ~SettingsDialog() override;

    bool isOpen() const { return m_open; }
    QString activeTab() const { return m_tab; }
    bool autoStartAvailable() const { return bool(m_s.setAutoStart); }
    bool autoStartBusy() const { return m_autoStartBusy; }
    QString alertText() const { return m_alert; }

    // Opens the dialog; a known tab becomes active (an empty or unknown one keeps the last tab).
    Q_INVOKABLE void open(const QString& initialTab = {});
    Q_INVOKABLE void close();
    Q_INVOKABLE void selectTab(const QString& tab);

    // General tab.
    Q_INVOKABLE void chooseThemeMode(const QString& mode);
    Q_INVOKABLE void chooseFontSize(const QString& size);
    Q_INVOKABLE void toggleAutoStart(bool on);
    Q_INVOKABLE void pickSaveDirectory();
    Q_INVOKABLE void restoreDefaultSaveDirectory();
    Q_INVOKABLE void clearData();
    Q_INVOKABLE void dismissAlert();

signals:
    void openChanged();
    void activeTabChanged();
    void autoStartBusyChanged();
    void alertChanged();
    // The tab became active while the dialog is open (also on opening): its controller refreshes.
    void tabActivated(const QString& tab);

private:
    void showAlert(const QString& text);

    Services m_s;
    bool m_open = false;
    bool m_autoStartQueried = false;
    bool m_autoStartBusy = false;
    QString m_tab = QStringLiteral("general");
    QString m_alert;
    quint64 m_openGeneration = 0;  // answers that arrive after the dialog closed are dropped
};

}  // namespace lumova
