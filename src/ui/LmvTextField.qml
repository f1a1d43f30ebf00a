import QtQuick
import QtQuick.Controls.Basic

// A labelled input. `text` is the field's text; `edited(text)` fires on user edits only.
Column {
    id: root
    property alias label: caption.text
    property alias placeholderText: field.placeholderText
    property alias text: field.text
    property alias echoMode: field.echoMode
    property alias maximumLength: field.maximumLength
    property alias inputMethodHints: field.inputMethodHints
    property alias field: field
    property bool invalid: false
    property Item trailing: null
    signal edited(string text)
    signal accepted()

    spacing: 6

    Text {
        id: caption
        visible: text.length > 0
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(13)
    }
    TextField {
        id: field
        width: root.width
        implicitHeight: Theme.controlHeight
        leftPadding: 12
        rightPadding: root.trailing ? root.trailing.width + 16 : 12
        color: Theme.text
        placeholderTextColor: Theme.textMuted
        selectionColor: Theme.accentSoft
        selectedTextColor: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(14)
        selectByMouse: true
        onTextEdited: root.edited(text)
        onAccepted: root.accepted()
        background: Rectangle {
            radius: Theme.radius
            color: Theme.inputBg
            border.width: field.activeFocus ? 2 : 1
            border.color: root.invalid ? Theme.danger : field.activeFocus ? Theme.accent : Theme.border
        }
    }
    onTrailingChanged: if (trailing) {
        trailing.parent = field
        trailing.anchors.right = field.right
        trailing.anchors.rightMargin = 10
        trailing.anchors.verticalCenter = field.verticalCenter
    }
}
