import QtQuick
import Lumova.Settings.Dialog

// The settings dialog over the chat page, while it is open. Main.qml loads this file by URL on the
// chat route only, so that the settings module is imported there and not on the sign-in page.
Loader {
    objectName: "settingsSlot"
    active: SettingsDialog.isOpen
    sourceComponent: SettingsPage {}
}
