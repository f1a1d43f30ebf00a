import QtQuick
import QtQuick.Controls.Basic

CheckBox {
    id: control
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fs(13)
    spacing: 8
    padding: 0
    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: (control.height - height) / 2
        radius: 4
        color: control.checked ? Theme.accent : Theme.inputBg
        border.width: control.checked ? 0 : 1
        border.color: control.hovered ? Theme.accent : Theme.borderStrong
        Text {
            anchors.centerIn: parent
            visible: control.checked
            text: "✓"
            color: Theme.accentText
            font.pixelSize: 11
            font.bold: true
        }
    }
    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: Theme.textSecondary
        verticalAlignment: Text.AlignVCenter
    }
}
