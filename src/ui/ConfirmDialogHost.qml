import QtQuick
import Lumova.Core

// The one modal yes/no question at a time; a click outside answers no.
Rectangle {
    id: root
    anchors.fill: parent
    visible: ConfirmDialog.open
    color: Theme.overlay
    z: 900

    MouseArea {
        anchors.fill: parent
        onClicked: ConfirmDialog.answer(false)
    }
    Rectangle {
        objectName: "confirmDialog"
        anchors.centerIn: parent
        width: Math.min(400, root.width - 40)
        height: content.implicitHeight + 48
        radius: Theme.radiusLarge
        color: Theme.surface
        border.color: Theme.border
        MouseArea { anchors.fill: parent }  // clicks on the card stay on the card
        Column {
            id: content
            anchors.fill: parent
            anchors.margins: 24
            spacing: 14
            Text {
                text: ConfirmDialog.title
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(16)
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                text: ConfirmDialog.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(14)
                lineHeight: 1.3
            }
            Item { width: 1; height: 4 }
            Row {
                anchors.right: parent.right
                spacing: 10
                LmvButton {
                    objectName: "confirmNo"
                    variant: "secondary"
                    text: ConfirmDialog.cancelText
                    onClicked: ConfirmDialog.answer(false)
                }
                LmvButton {
                    objectName: "confirmYes"
                    variant: ConfirmDialog.danger ? "danger" : "primary"
                    text: ConfirmDialog.confirmText
                    onClicked: ConfirmDialog.answer(true)
                }
            }
        }
    }
}
