import QtQuick
import Lumova.Ui
import Lumova.Core
import Lumova.Session
import Lumova.Chat
import Lumova.Settings.Dialog
import Lumova.Host
import Lumova.Preview.Window
import Lumova.LocalFiles

// The root of the window: the current page, toasts and the confirmation dialog. Until the session
// has loaded, only the background shows.
Rectangle {
    id: root
    objectName: "appRoot"
    color: Theme.bg
    implicitWidth: 1000
    implicitHeight: 680

    // Login and registration are one page with two faces: switching keeps the page.
    readonly property string pageKey: AppRoot.page === "register" ? "login" : AppRoot.page

    // The application menu, inside the window where the desktop has no global menu bar.
    AppMenuBar {
        id: menuBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: menuBar.bottom
        anchors.bottom: parent.bottom
        active: AppRoot.ready
        sourceComponent: root.pageKey === "login" ? signInPage
                       : root.pageKey === "workspace" ? workspacePage
                       : root.pageKey === "chat" ? chatPage : null
    }

    // The settings dialog covers the chat page, which stays alive underneath.
    Loader {
        objectName: "settingsSlot"
        anchors.fill: parent
        active: SettingsDialog.isOpen && root.pageKey === "chat"
        sourceComponent: SettingsPage {}
    }

    Component { id: signInPage; SignInPage { face: AppRoot.page === "register" ? "register" : "login" } }
    Component { id: workspacePage; WorkspacePicker {} }
    Component { id: chatPage; ChatPage {} }

    // Files open here, above every page and dialog; toasts and confirmations stay above them.
    PreviewHost {
        objectName: "previewHost"
        dark: Theme.dark
    }

    // The agent's request to read a local path, over everything but confirmations and toasts.
    LocalReadDialog {}
    ConfirmDialogHost {}
    ToastHost {}
}
