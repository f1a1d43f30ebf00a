#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include <QMessageBox>
#include <QProgressDialog>

namespace lumova {

class UpdateCommands;
struct ReleaseManifest;

// The update flow that the menu item "检查更新" starts: check, ask in a native dialog, download,
// verify, install and restart, telling the user each outcome in a native message box and logging
// its steps ("[updater] …") on standard output. Several starts run several flows; only one of
// them installs at a time.
class UpdateFlow : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const QString& line)>;

    explicit UpdateFlow(UpdateCommands* commands, Log log = {}, QObject* parent = nullptr);
    ~UpdateFlow() override;

    // Runs one flow; it does not block.
    void start();
    // The dialog shown last (a message, the confirmation or the progress), for tests.
    QMessageBox* lastMessage() const { return m_last; }
    QProgressDialog* progress() const { return m_progress; }

private:
    void confirmed();
    void show(const QString& text);
    void logLine(const QString& line);

    UpdateCommands* m_commands;
    Log m_log;
    QPointer<QMessageBox> m_last;
    QPointer<QProgressDialog> m_progress;
};

}  // namespace lumova
