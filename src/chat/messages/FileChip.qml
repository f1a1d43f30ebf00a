import QtQuick
import Lumova.Chat
import Lumova.Ui

// One file inside a bubble: a glyph, the name (elided in the middle) and a muted detail.
Rectangle {
    id: chip
    property string kind: "file"
    property string name
    property string detail
    property real maxWidth: 280
    readonly property real naturalWidth: 12 + glyph.width + 8 + nameText.implicitWidth
                                         + (detailText.visible ? 8 + detailText.implicitWidth : 0) + 12
    implicitWidth: Math.min(maxWidth, naturalWidth)
    implicitHeight: 34
    width: implicitWidth
    height: implicitHeight
    radius: 8
    color: Theme.dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(0, 0, 0, 0.03)
    border.width: 1
    border.color: Theme.border

    FileGlyph {
        id: glyph
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        kind: chip.kind
        size: 16
        color: Theme.accent
    }
    Text {
        id: nameText
        objectName: "fileName"
        anchors.left: glyph.right
        anchors.leftMargin: 8
        anchors.right: detailText.visible ? detailText.left : parent.right
        anchors.rightMargin: detailText.visible ? 8 : 12
        anchors.verticalCenter: parent.verticalCenter
        text: chip.name
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(13)
    }
    Text {
        id: detailText
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        visible: text.length > 0
        text: chip.detail
        textFormat: Text.PlainText
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(12)
    }
}
