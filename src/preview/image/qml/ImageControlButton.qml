import QtQuick
import QtQuick.Controls.Basic

// A button of the inline control row.
AbstractButton {
    id: button
    property string tip
    property var colors

    implicitHeight: 30
    implicitWidth: Math.max(30, label.implicitWidth + 20)
    hoverEnabled: true
    Accessible.name: tip
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 600
    background: Rectangle {
        radius: 6
        color: button.down ? (button.colors ? button.colors.border : "#d1d5db")
             : button.hovered && button.enabled ? (button.colors ? button.colors.buttonHover : "#eef2f7") : "transparent"
        border.width: 1
        border.color: button.colors ? button.colors.border : "#d1d5db"
    }
    contentItem: Text {
        id: label
        text: button.text
        textFormat: Text.PlainText
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.colors ? button.colors.text : "#111827"
        opacity: button.enabled ? 1 : 0.4
    }
}
