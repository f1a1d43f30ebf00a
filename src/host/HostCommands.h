#pragma once

#include "core/QmlSingleton.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace lumova {

class Clock;
class IClipboard;
class WindowLifecycle;

// The named commands the UI may call on the host. Exactly these operations exist: nothing here
// writes arbitrary files or runs programs.
class HostCommands : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Host)
    QML_SINGLETON
    LUMOVA_SINGLETON(HostCommands)
    Q_PROPERTY(bool newChatEnabled READ newChatEnabled NOTIFY newChatEnabledChanged)

public:
    using Error = std::optional<QString>;  // nothing on success, else the error text

    HostCommands(WindowLifecycle* window, std::unique_ptr<IClipboard> clipboard, Clock* clock,
                 QString authFile, QObject* parent = nullptr);
    ~HostCommands() override;

    Error showMainWindow();
    Error hideMainWindow();
    QStringList readClipboardFiles();
    // Runs off the GUI thread; done(text, error) on the GUI thread.
    void readAuthFile(QObject* context, std::function<void(QString, QString)> done);
    Error setNewChatEnabled(bool enabled);
    bool newChatEnabled() const { return m_newChatEnabled; }

    // Dispatch by command name for the UI: {"ok": bool, "value": …, "error": text}.
    // read_auth_file is not offered here: it is a diagnostic the UI never calls.
    Q_INVOKABLE QVariantMap invoke(const QString& command, const QVariantMap& args = {});

    // The three-line diagnostic of the session file, token and password values redacted.
    static QString authFileDiagnostic(const QString& path);

signals:
    void newChatEnabledChanged();

private:
    WindowLifecycle* m_window;
    std::unique_ptr<IClipboard> m_clipboard;
    Clock* m_clock;
    QString m_authFile;
    bool m_newChatEnabled = false;
};

}  // namespace lumova
