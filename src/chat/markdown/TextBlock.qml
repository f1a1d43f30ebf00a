import QtQuick
import Lumova.Chat
import Lumova.Ui

// The text of a message as plain, selectable text, with a blinking caret at its end while the
// reply streams. The Markdown view takes this block's place for the assistant's text.
Item {
    id: block
    objectName: "textBlock"
    property alias text: edit.text
    property bool streaming: false
    property real maxWidth: 600
    property color color: Theme.text

    readonly property real naturalWidth: Math.min(maxWidth, edit.implicitWidth + (streaming ? 10 : 0))
    implicitWidth: naturalWidth
    implicitHeight: edit.height

    TextEdit {
        id: edit
        objectName: "messageText"
        width: block.width
        readOnly: true
        selectByMouse: true
        persistentSelection: false
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: block.color
        selectionColor: Theme.accent
        selectedTextColor: Theme.accentText
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(14)
    }

    Rectangle {
        id: caret
        objectName: "streamCaret"
        visible: block.streaming
        readonly property rect end: block.streaming && edit.length >= 0 && edit.width > 0
                                    ? edit.positionToRectangle(edit.length) : Qt.rect(0, 0, 0, 0)
        x: end.x + 2
        y: end.y + 2
        width: 2
        height: Math.max(10, end.height - 4)
        radius: 1
        color: Theme.accent
        SequentialAnimation on opacity {
            running: caret.visible
            loops: Animation.Infinite
            NumberAnimation { to: 0; duration: 500; easing.type: Easing.InOutQuad }
            NumberAnimation { to: 1; duration: 500; easing.type: Easing.InOutQuad }
        }
    }
}
