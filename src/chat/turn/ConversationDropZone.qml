import QtQuick
import Lumova.Ui
import Lumova.Chat

// Files dragged from the system anywhere over the conversation (the messages, the empty state and
// the composer): the area is highlighted while they hover and they are attached when dropped.
// Paths are handed over as the host delivers them; every rule lives in ChatController.
DropArea {
    id: zone
    objectName: "conversationDropZone"

    // True while files hover over the area (the drag-over state).
    property bool dragOver: false

    onEntered: (drag) => {
        if (!drag.hasUrls) {
            drag.accepted = false
            return
        }
        drag.accept(Qt.CopyAction)
        dragOver = true
    }
    onExited: dragOver = false
    onDropped: (drop) => {
        dragOver = false
        if (!drop.hasUrls) return
        ChatController.addDroppedUrls(drop.urls)
        drop.accept(Qt.CopyAction)
    }

    Rectangle {
        objectName: "dropHighlight"
        anchors.fill: parent
        anchors.margins: 8
        z: 50
        visible: zone.dragOver
        radius: 14
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, Theme.dark ? 0.14 : 0.08)
        border.width: 2
        border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.7)

        Column {
            anchors.centerIn: parent
            spacing: 10
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "plus"
                size: 30
                color: Theme.accent
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("松开鼠标，添加为附件")
                textFormat: Text.PlainText
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(15)
                font.weight: Font.Medium
            }
        }
    }
}
