import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Core

// The sidebar footer's sign of a new release: a green round button with a red dot; a click opens
// the update dialog. Nothing shows while no release is known.
AbstractButton {
    id: badge
    objectName: "updateBadge"
    readonly property bool available: UpdateBridge ? UpdateBridge.hasUpdate : false
    visible: available
    implicitWidth: available ? 22 : 0
    implicitHeight: 22
    hoverEnabled: true
    onClicked: UpdateBridge.showUpdateDialog()

    ToolTip.visible: hovered
    ToolTip.delay: 300
    ToolTip.text: UpdateBridge ? UpdateBridge.badgeTooltip : ""

    background: Rectangle {
        radius: 11
        color: badge.down ? Qt.darker("#22c55e", 1.1) : "#22c55e"
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: "arrow-up"
            size: 12
            strokeWidth: 2.4
            color: "white"
        }
    }
    Rectangle {
        objectName: "updateBadgeDot"
        x: parent.width - width + 1
        y: -1
        width: 7
        height: 7
        radius: 3.5
        color: "#ff4d4f"
    }
}
