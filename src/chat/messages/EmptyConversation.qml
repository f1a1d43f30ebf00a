import QtQuick
import Lumova.Chat
import Lumova.Ui

// The message area of a conversation without messages.
Column {
    spacing: 10
    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: "chat"
        size: 56
        strokeWidth: 1.3
        color: Theme.text
        opacity: 0.15
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("开始一段新对话")
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(17)
        font.weight: Font.Medium
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("输入消息或拖入文件")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(13)
    }
}
