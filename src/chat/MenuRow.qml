import QtQuick
import QtQuick.Controls.Basic
import Lumova.Chat
import Lumova.Ui

// One entry of a pop-up menu: icon, label, optional badge or dot; `danger` colours it red.
AbstractButton {
    id: control
    property string iconName
    property bool danger: false
    property string badge
    property bool dot: false

    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 34
    hoverEnabled: true
    leftPadding: 12
    rightPadding: 12

    readonly property color tint: danger ? Theme.danger : Theme.text

    background: Rectangle {
        radius: 6
        color: control.hovered ? (control.danger ? Theme.dangerSoft : Theme.surfaceHover) : "transparent"
    }
    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Icon {
                visible: control.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName
                size: 16
                color: control.danger ? Theme.danger : Theme.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                color: control.tint
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
            }
        }
        Rectangle {
            visible: control.badge.length > 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(18, badgeLabel.implicitWidth + 10)
            height: 18
            radius: 9
            color: Theme.danger
            Text {
                id: badgeLabel
                anchors.centerIn: parent
                text: control.badge
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(11)
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            visible: control.dot && control.badge.length === 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: newLabel.implicitWidth + 10
            height: 18
            radius: 9
            color: Theme.dangerSoft
            Text {
                id: newLabel
                anchors.centerIn: parent
                text: qsTr("新功能")
                color: Theme.danger
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(11)
            }
        }
    }
}
