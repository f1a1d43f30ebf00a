import QtQuick
import Lumova.Ui
import Lumova.Core
import Lumova.Session
import Lumova.Host
import Lumova.Preview.Engine
import Lumova.Preview.Media
import Lumova.Preview.Window
import Lumova.LocalFiles

// The root of the window: the current page, toasts and the confirmation dialog. Until the session
// has loaded, only the background shows. The chat page and the settings dialog are loaded by URL
// when the chat route is entered: the sign-in page does not pay for their modules.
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
        anchors.fill: parent
        active: root.pageKey === "chat"
        source: "qrc:/qt/qml/Lumova/App/SettingsSlot.qml"
    }

    Component { id: signInPage; SignInPage { face: AppRoot.page === "register" ? "register" : "login" } }
    Component { id: workspacePage; WorkspacePicker {} }
    Component { id: chatPage; Loader { source: "qrc:/qt/qml/Lumova/Chat/ChatPage.qml" } }

    // Files open here, above every page and dialog; toasts and confirmations stay above them.
    PreviewHost {
        objectName: "previewHost"
        dark: Theme.dark
    }

    // The media player window over the whole window, opened by any view through
    // PreviewRequests.openMedia and unloaded when it closes.
    Loader {
        id: mediaPlayerSlot
        objectName: "mediaPlayerSlot"
        anchors.fill: parent
        active: false
        property var request: ({})
        sourceComponent: MediaPlayerWindow {
            filename: mediaPlayerSlot.request.filename || ""
            mimeType: mediaPlayerSlot.request.mimeType || ""
            src: mediaPlayerSlot.request.src || ""
            dark: Theme.dark
            onCloseRequested: mediaPlayerSlot.active = false
        }
        Connections {
            target: PreviewRequests
            function onMediaRequested(properties) {
                // Service files and inline data arrive here already as private local copies (the
                // player cannot send the session's token); see MessageActions.
                const src = String(properties.src || "")
                mediaPlayerSlot.active = false
                // A bare local path becomes a file URL (a relative text would resolve against the QML).
                mediaPlayerSlot.request = { filename: properties.filename || "", mimeType: properties.mimeType || "",
                                            src: src.startsWith("/") ? "file://" + src.split("/").map(encodeURIComponent).join("/") : src }
                mediaPlayerSlot.active = true
            }
        }
    }

    // The agent's request to read a local path, over everything but confirmations and toasts.
    LocalReadDialog {}
    ConfirmDialogHost {}
    ToastHost {}
}
