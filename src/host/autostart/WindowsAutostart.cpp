/*
 * Implements start at login on Windows through one named value in the current user's Run registry
 * key, read and written with QSettings in native format.
 */
#include "Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace lumova {

namespace {

// The per-user Run key.
class WindowsAutostart final : public IAutostart {
public:
    // Enabled means only that the value exists; its command is not compared with the current
    // executable path.
    bool isAutoStartEnabled() const override { return runKey().contains(kValue); }
    std::optional<QString> setAutoStart(bool enabled) override {
        QSettings key = runKey();
        if (enabled) {
            const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
            // The program path is quoted so that spaces in it survive, and it is stored with
            // native separators.
            key.setValue(kValue, QStringLiteral("\"%1\" --autostart").arg(program));
        } else {
            key.remove(kValue);
        }
        // sync() pushes the change to the registry now, so that status() can report a failed
        // write.
        key.sync();
        if (key.status() != QSettings::NoError) return QStringLiteral("设置开机启动失败");
        return std::nullopt;
    }

private:
    static constexpr auto kValue = "Lumova";
    static QSettings runKey() {
        return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                         QSettings::NativeFormat);
    }
};

}  // namespace

std::unique_ptr<IAutostart> createSystemAutostart() { return std::make_unique<WindowsAutostart>(); }

}  // namespace lumova
