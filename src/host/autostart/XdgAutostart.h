#pragma once

#include "Autostart.h"

#include <QStringList>

namespace lumova {

// Start at login on freedesktop desktops: "<dir>/<id>.desktop" in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), written atomically, removed on disable. The entry counts as
// enabled unless the desktop switched it off (Hidden=true, X-GNOME-Autostart-enabled=false).
class XdgAutostart final : public IAutostart {
public:
    // `dir` is the autostart folder, `program` the executable to start.
    XdgAutostart(QString dir, QString program, QString desktopId);

    bool isAutoStartEnabled() const override;
    std::optional<QString> setAutoStart(bool enabled) override;

    QString entryPath() const;

    // The Exec value for `program` with `arguments`, quoted and escaped by the Desktop Entry
    // rules (reserved characters quoted, '%' doubled, backslashes escaped for the string value).
    // Empty when an argument holds a control character, which no Exec line can carry.
    static QString execLine(const QString& program, const QStringList& arguments);
    // The user's autostart folder: $XDG_CONFIG_HOME/autostart (when absolute), else
    // ~/.config/autostart.
    static QString defaultDir();

private:
    QString m_dir;
    QString m_program;
    QString m_desktopId;
};

}  // namespace lumova
