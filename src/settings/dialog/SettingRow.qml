import QtQuick
import Lumova.Ui

// One row of a settings card: label and description on the left, the control on the right (or
// below it when the row is narrow).
Item {
    id: root
    property string label
    property string description
    property bool divider: true
    default property alias control: slot.data
    readonly property bool stacked: width < 520

    width: parent ? parent.width : 0
    implicitHeight: stacked ? texts.implicitHeight + slot.childrenRect.height + 40
                            : Math.max(texts.implicitHeight, slot.childrenRect.height) + 32

    Column {
        id: texts
        x: 18
        y: root.stacked ? 16 : (root.height - implicitHeight) / 2
        width: root.stacked ? root.width - 36 : root.width - 36 - slot.childrenRect.width - 16
        spacing: 4
        Text {
            width: parent.width
            text: root.label
            color: Theme.text
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(14)
            font.weight: Font.Medium
        }
        Text {
            width: parent.width
            visible: text.length > 0
            text: root.description
            color: Theme.textMuted
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
        }
    }
    Item {
        id: slot
        x: root.stacked ? 18 : root.width - 18 - childrenRect.width
        y: root.stacked ? texts.y + texts.implicitHeight + 10 : (root.height - childrenRect.height) / 2
        width: childrenRect.width
        height: childrenRect.height
    }
    Rectangle {
        visible: root.divider
        anchors.bottom: parent.bottom
        x: 18
        width: parent.width - 36
        height: 1
        color: Theme.border
    }
}
