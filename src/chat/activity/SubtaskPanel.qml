import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// The current conversation's sub-tasks, floating over the conversation: a header with the count
// and the running / failed / done state (click collapses), then one row per sub-task with the
// running tool or the summary beneath, at most 168 px high and scrolling.
Rectangle {
    id: root
    objectName: "subtaskPanel"

    required property SubtaskPanelState panel

    function toneColor(tone) {
        return tone === "success" ? "#34c77b" : tone === "danger" ? Theme.danger
             : tone === "text" ? Theme.text : Theme.textMuted
    }

    visible: panel.shown
    implicitHeight: header.height + (panel.collapsed ? 0 : list.height + 10)
    height: implicitHeight
    radius: 12
    color: Theme.surface
    border.width: 1
    border.color: Theme.border
    clip: true

    Rectangle {
        z: -1
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: -3
        radius: parent.radius
        color: Theme.shadow
    }

    AbstractButton {
        id: header
        objectName: "subtaskHeader"
        width: parent.width
        height: 38
        hoverEnabled: true
        onClicked: root.panel.toggleCollapsed()
        background: Rectangle { radius: root.radius; color: header.hovered ? Theme.surfaceHover : "transparent" }
        contentItem: Item {
            Icon {
                id: icon
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "branches"
                size: 16
                color: Theme.accent
            }
            Text {
                id: title
                objectName: "subtaskTitle"
                anchors.left: icon.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.panel.title
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "subtaskStatus"
                anchors.left: title.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.panel.statusText
                color: root.toneColor(root.panel.statusTone)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(12)
                font.weight: Font.Medium
            }
            Icon {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron"
                size: 15
                color: Theme.textMuted
                rotation: root.panel.collapsed ? 0 : 90
            }
        }
    }

    ListView {
        id: list
        objectName: "subtaskItems"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        height: Math.min(contentHeight, 168)
        visible: !root.panel.collapsed
        clip: true
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        model: root.panel.items
        ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        delegate: Item {
            id: row
            required property var modelData
            width: list.width - 8
            height: column.height + 8

            Item {
                id: markSlot
                y: 4
                width: 16
                height: 20
                Text {
                    anchors.centerIn: parent
                    visible: !row.modelData.running
                    text: row.modelData.mark
                    color: root.toneColor(row.modelData.tone)
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    font.weight: Font.Bold
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: row.modelData.running
                    size: 12
                }
            }
            Column {
                id: column
                y: 4
                anchors.left: markSlot.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                Text {
                    id: description
                    width: parent.width
                    height: 20
                    verticalAlignment: Text.AlignVCenter
                    text: row.modelData.description
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.modelData.running ? Theme.text : Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    HoverHandler { id: descriptionHover }
                    ToolTip.visible: descriptionHover.hovered
                    ToolTip.delay: 400
                    ToolTip.text: row.modelData.description
                }
                Text {
                    id: below
                    objectName: "subtaskBelow"
                    width: parent.width
                    visible: text.length > 0
                    text: row.modelData.below
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(11.5)
                    HoverHandler { id: belowHover }
                    ToolTip.visible: belowHover.hovered && !row.modelData.running
                    ToolTip.delay: 400
                    ToolTip.text: row.modelData.below
                }
            }
        }
    }
}
