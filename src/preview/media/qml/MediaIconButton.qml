import QtQuick
import QtQuick.Controls.Basic

// A round icon button of the player's control row; `text` is its name for tooltips and
// accessibility.
AbstractButton {
    id: button
    property string iconName
    property color iconColor: "#111827"
    property color hoverColor: Qt.rgba(0.5, 0.5, 0.5, 0.16)
    property real iconSize: 18

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: text
    ToolTip.visible: hovered && text.length > 0
    ToolTip.text: text
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: button.down || button.hovered ? button.hoverColor : "transparent"
    }
    contentItem: Item {
        MediaIcon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            color: button.iconColor
        }
    }
}
