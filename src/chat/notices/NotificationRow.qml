import QtQuick
import QtQuick.Controls.Basic
import Lumova.Chat
import Lumova.Ui

// One notification in the list: unread dot, title, two lines of content, time and "未读".
AbstractButton {
    id: row
    required property int index
    required property string title
    required property string content
    required property string timeText
    required property bool read

    implicitHeight: body.implicitHeight + topPadding + bottomPadding
    topPadding: 14
    bottomPadding: 14
    hoverEnabled: true

    background: Rectangle {
        color: row.hovered ? Theme.surfaceHover : "transparent"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            height: 1
            color: Theme.border
        }
    }

    contentItem: Item {
        implicitHeight: body.implicitHeight
        Rectangle {
            id: dot
            x: 18
            y: 7
            width: 8
            height: 8
            radius: 4
            color: row.read ? Theme.borderStrong : Theme.accent
        }
        Column {
            id: body
            anchors.left: dot.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.top: parent.top
            spacing: 5
            Item {
                width: parent.width
                height: titleText.implicitHeight
                Text {
                    id: titleText
                    anchors.left: parent.left
                    anchors.right: side.left
                    anchors.rightMargin: 12
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.read ? Theme.textMuted : Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(14)
                    font.weight: row.read ? Font.Normal : Font.DemiBold
                }
                Row {
                    id: side
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        text: row.timeText
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(12)
                    }
                    Text {
                        visible: !row.read
                        text: qsTr("未读")
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(12)
                    }
                }
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: row.content
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                lineHeight: 1.15
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
            }
        }
    }
}
