import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui

// A row of choices with the current one highlighted. `options`: [{ value, label, tip? }].
Rectangle {
    id: root
    property var options: []
    property var current
    property string namePrefix: ""
    signal chosen(var value)

    implicitWidth: row.implicitWidth + 6
    implicitHeight: 32
    radius: 8
    color: Theme.surfaceAlt
    border.color: Theme.border

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: root.options
            delegate: AbstractButton {
                id: choice
                required property var modelData
                readonly property bool selected: root.current === modelData.value
                objectName: root.namePrefix + modelData.value
                height: root.implicitHeight - 6
                leftPadding: 12
                rightPadding: 12
                hoverEnabled: true
                text: modelData.label
                onClicked: root.chosen(modelData.value)
                ToolTip.visible: hovered && (modelData.tip || "").length > 0
                ToolTip.text: modelData.tip || ""
                ToolTip.delay: 500
                background: Rectangle {
                    radius: 6
                    color: choice.selected ? Theme.accent : choice.hovered ? Theme.surfaceHover : "transparent"
                }
                contentItem: Text {
                    text: choice.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: choice.selected ? Theme.accentText : Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    font.weight: choice.selected ? Font.Medium : Font.Normal
                }
            }
        }
    }
}
