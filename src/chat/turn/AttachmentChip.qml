import QtQuick
import QtQuick.Controls.Basic
import Lumova.Chat
import Lumova.Ui

// One attachment waiting in the composer: clip, name (cut beyond 120 px) and a remove button.
Rectangle {
    id: chip
    required property string name
    required property string type
    signal removeRequested()

    objectName: "attachmentChip"
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 30
    radius: 8
    color: Theme.surfaceAlt
    border.width: 1
    border.color: Theme.border

    Row {
        id: row
        anchors.left: parent.left
        anchors.leftMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        ComposerGlyph {
            id: glyph
            anchors.verticalCenter: parent.verticalCenter
            size: 15
            path: glyph.clip
            color: chip.type === "image" ? Theme.accent : Theme.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 120)
            text: chip.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
        }
        AbstractButton {
            id: remove
            objectName: "removeAttachment"
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            hoverEnabled: true
            onClicked: chip.removeRequested()
            background: Rectangle { radius: 9; color: remove.hovered ? Theme.surfaceHover : "transparent" }
            contentItem: Item {
                Icon { anchors.centerIn: parent; name: "close"; size: 13; color: remove.hovered ? Theme.text : Theme.textMuted }
            }
        }
    }
}
