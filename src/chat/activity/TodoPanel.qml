import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// The current conversation's task list, floating over the conversation: a header with the done
// count (click collapses) and the items, at most 168 px high and scrolling. When it shows and
// what the marks and tones are is decided by TodoPanelState.
Rectangle {
    id: root
    objectName: "todoPanel"

    required property TodoPanelState panel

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

    // A soft shadow so the card reads as floating over the messages.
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
        objectName: "todoHeader"
        width: parent.width
        height: 38
        hoverEnabled: true
        onClicked: root.panel.toggleCollapsed()
        background: Rectangle { radius: root.radius; color: header.hovered ? Theme.surfaceHover : "transparent" }
        contentItem: Item {
            Icon {
                id: listIcon
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "list"
                size: 16
                color: Theme.accent
            }
            Text {
                id: title
                anchors.left: listIcon.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("任务清单")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "todoCount"
                anchors.left: title.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.panel.countText
                color: root.toneColor(root.panel.countTone)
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
        objectName: "todoItems"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        height: Math.min(contentHeight, 168)
        visible: !root.panel.collapsed
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        model: root.panel.items
        ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        delegate: Item {
            id: item
            required property var modelData
            width: list.width - 8
            height: 28

            Item {
                id: markSlot
                width: 16
                height: parent.height
                Text {
                    anchors.centerIn: parent
                    visible: !item.modelData.running
                    text: item.modelData.mark
                    color: root.toneColor(item.modelData.tone)
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    font.weight: Font.Bold
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: item.modelData.running
                    size: 12
                }
            }
            Text {
                id: content
                anchors.left: markSlot.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: item.modelData.content
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: item.modelData.closed ? Theme.textMuted : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
                font.weight: item.modelData.running ? Font.Bold : Font.Normal
                font.strikeout: item.modelData.closed
            }
            HoverHandler { id: hover }
            ToolTip.visible: hover.hovered && content.text.length > 0
            ToolTip.delay: 400
            ToolTip.text: item.modelData.content
        }
    }
}
