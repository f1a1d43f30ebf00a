import QtQuick
import QtQuick.Controls.Basic
import Lumova.Chat
import Lumova.Ui

// A row button of the sidebar: icon, label, an optional "新功能" dot, a tooltip.
AbstractButton {
    id: control
    property string iconName
    property string tip
    property bool dot: false

    implicitHeight: 36
    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10

    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 500

    background: Rectangle {
        radius: 8
        color: control.down ? Theme.surfaceHover : control.hovered ? Theme.surfaceAlt : "transparent"
    }
    contentItem: Row {
        spacing: 10
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.iconName
            color: Theme.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(14)
        }
        Rectangle {
            visible: control.dot
            anchors.verticalCenter: parent.verticalCenter
            width: dotLabel.implicitWidth + 10
            height: 18
            radius: 9
            color: Theme.dangerSoft
            Text {
                id: dotLabel
                anchors.centerIn: parent
                text: qsTr("新功能")
                color: Theme.danger
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(11)
            }
        }
    }
}
