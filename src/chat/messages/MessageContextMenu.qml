import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// The context menu of the conversation: on message text (copy, delete), on an image (preview,
// copy, download, share), on audio or video (preview, download, share) and on another file
// (preview unless it is an archive, download, share). Which items show is decided in C++
// (MessageMenus); what they do is MessageActions. Any click elsewhere or the window losing focus
// closes it.
Popup {
    id: menu
    objectName: "messageContextMenu"
    // What was clicked: {msgId, kind ("text", "image", "media", "file"), streaming, selectedText,
    // item: {name, mime, data, url}}.
    property var request: ({})
    readonly property var entries: request.kind
                                   ? MessageMenus.menuItems(request.kind, request.item ? request.item.name || "" : "",
                                                            !!request.streaming)
                                   : []

    padding: 6
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent
    width: 168
    implicitHeight: list.implicitHeight + topPadding + bottomPadding

    // At the pointer, kept inside the window.
    function show(req, sceneX, sceneY) {
        request = req
        const host = parent
        const p = host.mapFromItem(null, sceneX, sceneY)
        x = Math.max(4, Math.min(p.x, host.width - width - 4))
        y = Math.max(4, Math.min(p.y, host.height - implicitHeight - 4))
        open()
    }

    function run(key) {
        const req = request
        close()
        const actions = MessageActions
        if (!actions) return
        const item = req.item || ({})
        if (key === "copy" && req.kind === "text") actions.copyMessage(req.msgId, req.selectedText || "")
        else if (key === "copy") actions.copyImage(item.data || item.url || "")
        else if (key === "delete") actions.deleteMessage(req.msgId)
        else if (key === "download") actions.download(item)
        else if (key === "share") actions.share(item)
        else if (key === "preview") actions.preview(item)
    }

    // The window losing focus closes the menu too.
    Connections {
        target: menu.parent && menu.parent.Window.window ? menu.parent.Window.window : null
        function onActiveChanged() {
            if (menu.visible && !menu.parent.Window.window.active) menu.close()
        }
    }

    background: Rectangle {
        radius: 10
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.leftMargin: -1
            anchors.rightMargin: -1
            anchors.bottomMargin: -4
            radius: 11
            color: Theme.shadow
            opacity: 0.6
        }
    }

    contentItem: Column {
        id: list
        Repeater {
            model: menu.entries
            MenuRow {
                required property var modelData
                objectName: "menuItem-" + modelData.key
                width: list.width
                text: modelData.label
                danger: modelData.danger
                enabled: modelData.enabled
                opacity: enabled ? 1 : 0.45
                iconName: ({ preview: "eye", copy: "copy", download: "download", share: "share",
                             "delete": "trash" })[modelData.key] || ""
                onClicked: menu.run(modelData.key)
            }
        }
    }
}
