import QtQuick
import Lumova.Ui
import Lumova.Chat

// The running upload: "正在上传「name」（i/n）", the percentage and a bar of that width.
Rectangle {
    id: bar
    objectName: "uploadProgress"
    readonly property int percent: ChatController.uploadProgress.percent || 0

    implicitHeight: 54
    radius: 12
    color: Theme.surface
    border.width: 1
    border.color: Theme.border

    Text {
        id: label
        objectName: "uploadLabel"
        anchors.left: parent.left
        anchors.right: percentText.left
        anchors.rightMargin: 12
        anchors.top: parent.top
        anchors.leftMargin: 14
        anchors.topMargin: 10
        text: ChatController.uploadLabel
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(13)
    }
    Text {
        id: percentText
        objectName: "uploadPercent"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: label.verticalCenter
        text: bar.percent + "%"
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(12)
    }
    Rectangle {
        id: track
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 14
        anchors.bottomMargin: 11
        height: 6
        radius: 3
        color: Theme.surfaceAlt
        Rectangle {
            width: track.width * Math.max(0, Math.min(100, bar.percent)) / 100
            height: parent.height
            radius: 3
            color: Theme.accent
            Behavior on width { NumberAnimation { duration: 150 } }
        }
    }
}
