import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// Offers to compact the current conversation's context when the agent suggests it, and says so
// while it runs. Sits centred above the composer's input row.
Item {
    id: root
    objectName: "compactContextControl"

    readonly property bool compacting: TaskPanels.compacting

    visible: TaskPanels.compactVisible
    implicitWidth: compacting ? busy.implicitWidth : button.implicitWidth
    implicitHeight: 30

    Row {
        id: busy
        objectName: "compactingLabel"
        visible: root.compacting
        anchors.centerIn: parent
        spacing: 6
        Spinner { anchors.verticalCenter: parent.verticalCenter; size: 12 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: TaskPanels.compactText
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12.5)
        }
    }

    AbstractButton {
        id: button
        objectName: "compactContextButton"
        visible: !root.compacting
        anchors.centerIn: parent
        height: 30
        leftPadding: 14
        rightPadding: 14
        hoverEnabled: true
        onClicked: ChatController.compactContext()
        ToolTip.visible: hovered
        ToolTip.delay: 400
        ToolTip.text: TaskPanels.compactTooltip
        background: Rectangle {
            radius: 15
            color: button.pressed ? Theme.accentSoft : button.hovered ? Theme.surfaceHover : Theme.surface
            border.width: 1
            border.color: button.hovered ? Theme.accent : Theme.border
        }
        contentItem: Text {
            text: TaskPanels.compactText
            color: Theme.accent
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12.5)
            font.weight: Font.Medium
        }
    }
}
