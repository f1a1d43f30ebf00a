import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// The current conversation's messages waiting for the running turn to end, above the input.
Rectangle {
    id: queue
    objectName: "queuedMessages"
    readonly property int count: UIStore.messageQueue.count

    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: Theme.surface
    border.width: 1
    border.color: Theme.border

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 4

        Row {
            spacing: 8
            height: 22
            Spinner { anchors.verticalCenter: parent.verticalCenter; size: 12 }
            Text {
                objectName: "queueHeader"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("正在回复，以下 %1 条消息排队中").arg(queue.count)
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(12)
            }
        }
        Repeater {
            model: UIStore.messageQueue
            delegate: Item {
                id: row
                required property string messageId
                required property string displayText
                required property int position
                width: column.width
                height: 30

                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: rowHover.hovered ? Theme.surfaceAlt : "transparent"
                }
                HoverHandler { id: rowHover }
                Text {
                    id: number
                    anchors.left: parent.left
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: "#" + row.position
                    color: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                    font.weight: Font.Medium
                }
                Text {
                    anchors.left: number.right
                    anchors.leftMargin: 10
                    anchors.right: remove.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.displayText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                }
                AbstractButton {
                    id: remove
                    objectName: "removeQueued"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26
                    height: 26
                    hoverEnabled: true
                    onClicked: ChatController.removeQueuedMessage(row.messageId)
                    ToolTip.visible: hovered
                    ToolTip.delay: 400
                    ToolTip.text: qsTr("删除")
                    background: Rectangle { radius: 6; color: remove.hovered ? Theme.dangerSoft : "transparent" }
                    contentItem: Item {
                        Icon { anchors.centerIn: parent; name: "trash"; size: 15; color: remove.hovered ? Theme.danger : Theme.textMuted }
                    }
                }
            }
        }
    }
}
