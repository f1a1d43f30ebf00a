import QtQuick
import QtQuick.Controls.Basic
import Lumova.Core

// Right side of the top bar: the scheduled-tasks button, then the connection state as a dot and a
// label, with "重连" while the connection failed. The state and its label come from
// ConnectionStatusStore.
Row {
    id: root
    objectName: "connectionIndicator"
    spacing: 12

    signal scheduledTasksRequested()

    readonly property string indicatorState: ConnectionStatusStore.indicatorState
    readonly property bool connected: indicatorState === "connected"
    readonly property bool connecting: indicatorState === "connecting"

    Button {
        id: tasksButton
        objectName: "scheduledTasksButton"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("定时任务")
        hoverEnabled: true
        leftPadding: 10
        rightPadding: 10
        topPadding: 5
        bottomPadding: 5
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(13)
        onClicked: root.scheduledTasksRequested()
        background: Rectangle {
            radius: Theme.radiusSmall
            color: tasksButton.down ? Theme.surfaceHover
                 : tasksButton.hovered ? Theme.surfaceAlt : "transparent"
            border.width: 1
            border.color: Theme.border
        }
        contentItem: Row {
            spacing: 6
            Rectangle {  // a small clock face
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                radius: 6
                color: "transparent"
                border.width: 1.5
                border.color: Theme.textSecondary
                Rectangle {
                    x: 5.25; y: 2.5; width: 1.5; height: 4
                    color: Theme.textSecondary
                }
                Rectangle {
                    x: 5.25; y: 5.25; width: 3.5; height: 1.5
                    color: Theme.textSecondary
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tasksButton.text
                font: tasksButton.font
                color: Theme.text
            }
        }
    }

    Row {
        objectName: "connectionStatus"
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Rectangle {
            id: dot
            objectName: "statusDot"
            // The dot's class: "connected", "connecting", or "disconnected" for both other states.
            readonly property string dotClass: root.connected ? "connected"
                                             : root.connecting ? "connecting" : "disconnected"
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: root.connected ? Theme.success : root.connecting ? Theme.warning : Theme.danger
            Rectangle {
                anchors.centerIn: parent
                width: 14
                height: 14
                radius: 7
                color: dot.color
                opacity: 0.18
            }
        }

        Text {
            objectName: "statusLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: ConnectionStatusStore.label
            color: root.connected || root.connecting ? Theme.textSecondary : Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
        }
    }

    Button {
        id: reconnectButton
        objectName: "reconnectButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: ConnectionStatusStore.canReconnect
        text: qsTr("重连")
        hoverEnabled: true
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(12)
        onClicked: ConnectionStatusStore.forceReconnect()
        background: Rectangle {
            radius: Theme.radiusSmall
            color: reconnectButton.down ? Theme.accentPressed
                 : reconnectButton.hovered ? Theme.accentHover : Theme.accent
        }
        contentItem: Text {
            text: reconnectButton.text
            font: reconnectButton.font
            color: Theme.accentText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
