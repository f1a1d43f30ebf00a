/*
 * Implements the host commands the UI reaches, either directly or through invoke's dispatch by
 * name, which wraps every result in an ok/value/error map. The window commands do nothing when no
 * window is attached. The clipboard command delegates to readClipboardFiles with the injected
 * clock. The new-chat flag notifies only on a change. The auth-file diagnostic runs on a pool
 * thread and answers on this object's thread.
 */
#include "HostCommands.h"

#include "Clipboard.h"
#include "WindowLifecycle.h"
#include "core/Clock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace lumova {

HostCommands::HostCommands(WindowLifecycle* window, std::unique_ptr<IClipboard> clipboard,
                           Clock* clock, QString authFile, QObject* parent)
    : QObject(parent), m_window(window), m_clipboard(std::move(clipboard)), m_clock(clock),
      m_authFile(std::move(authFile)) {
    registerInstance(this);
}

HostCommands::~HostCommands() { unregisterInstance(this); }

// Always a success: a missing controller or window is not an error.
HostCommands::Error HostCommands::showMainWindow() {
    if (m_window && m_window->window()) m_window->showAndFocus();
    return std::nullopt;
}

HostCommands::Error HostCommands::hideMainWindow() {
    if (m_window && m_window->window()) m_window->hide();
    return std::nullopt;
}

QStringList HostCommands::readClipboardFiles() {
    // Without a clipboard this is an empty list; with one, m_clock is dereferenced, so it must be
    // set too.
    return m_clipboard ? lumova::readClipboardFiles(*m_clipboard, m_clock->nowMs()) : QStringList{};
}

HostCommands::Error HostCommands::setNewChatEnabled(bool enabled) {
    // Repeated calls with the same value emit nothing.
    if (m_newChatEnabled != enabled) {
        m_newChatEnabled = enabled;
        emit newChatEnabledChanged();
    }
    return std::nullopt;
}

// Touches no member state, which is what lets readAuthFile run it through QtConcurrent.
QString HostCommands::authFileDiagnostic(const QString& path) {
    const QFileInfo info(path);
    QString content;
    if (!info.exists()) {
        content = QStringLiteral("<file not found>");
    } else {
        QFile file(path);
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text;
        // At most 1 MiB is read. A file that cannot be opened, or is not valid UTF-8, gives <read
        // error> instead of its content.
        if (file.open(QIODevice::ReadOnly)) text = utf8.decode(file.read(1024 * 1024));
        if (!file.isOpen() || utf8.hasError()) {
            content = QStringLiteral("<read error>");
        } else {
            // Secrets never leave through a diagnostic, whatever an older file holds.
            static const QRegularExpression secret(
                QStringLiteral(R"re(("(?:token|password|pwd)"\s*:\s*")(?:[^"\\]|\\.)*")re"));
            // Group 1 keeps the key and the opening quote, and only the value is replaced, escaped
            // quotes included: "password": "a\"b" becomes "password": "<redacted>".
            text.replace(secret, QStringLiteral("\\1<redacted>\""));
            // Redaction runs before the cut to 200 characters, so a value split by the limit is
            // still hidden.
            content = text.left(200);
        }
    }
    return QStringLiteral("path: %1\nexists: %2\ncontent: %3")
        .arg(path, info.exists() ? QStringLiteral("true") : QStringLiteral("false"), content);
}

// An empty path answers at once with an error and starts nothing. done is skipped when context is
// destroyed before the result arrives. A null context also leaves the guard null, so done never
// runs for it.
void HostCommands::readAuthFile(QObject* context, std::function<void(QString, QString)> done) {
    if (m_authFile.isEmpty()) {
        done(QString(), QStringLiteral("the application data directory is not available"));
        return;
    }
    auto* watcher = new QFutureWatcher<QString>(this);
    QPointer<QObject> guard(context);
    // The watcher belongs to this object and schedules its own deletion once the result has been
    // handed on.
    connect(watcher, &QFutureWatcher<QString>::finished, this, [watcher, guard, done] {
        watcher->deleteLater();
        if (guard) done(watcher->result(), QString());
    });
    // The path is copied into the task, so the worker reads no member.
    watcher->setFuture(QtConcurrent::run(&HostCommands::authFileDiagnostic, m_authFile));
}

QVariantMap HostCommands::invoke(const QString& command, const QVariantMap& args) {
    // An empty Error becomes {ok: true, value}, a set one becomes {ok: false, error}.
    auto reply = [](const Error& error, const QVariant& value = {}) {
        return error ? QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), *error}}
                     : QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("value"), value}};
    };
    if (command == u"show_main_window") return reply(showMainWindow());
    if (command == u"hide_main_window") return reply(hideMainWindow());
    // This command never fails: an empty list is still a successful answer.
    if (command == u"read_clipboard_files") return reply(std::nullopt, readClipboardFiles());
    if (command == u"set_new_chat_enabled")
        return reply(setNewChatEnabled(args.value(QStringLiteral("enabled")).toBool()));
    // Unknown names are logged and answered with an error map, never silently ignored.
    qWarning().noquote() << "[host] unknown command" << command;
    return reply(QStringLiteral("unknown command: %1").arg(command));
}

}  // namespace lumova
