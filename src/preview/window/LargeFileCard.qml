import QtQuick
import QtQuick.Controls.Basic
import Lumova.Preview.Window

// The card shown instead of a file too big to preview without asking.
Rectangle {
    id: card
    objectName: "largeFileCard"
    property PreviewController controller
    property var colors
    signal downloadRequested()
    signal openRequested()

    color: colors.background
    readonly property bool busy: controller.busyAction.length > 0

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        spacing: 14
        PreviewFileIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            kind: card.controller.iconKind
            size: 54
        }
        Text {
            objectName: "largeTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: qsTr("文件较大") + (card.controller.sizeText.length > 0 ? qsTr("（%1）").arg(card.controller.sizeText) : "")
                  + qsTr("，已暂停在线预览")
            color: card.colors.text
            font.pixelSize: 17
            font.weight: Font.Medium
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: qsTr("大体积文件需要完整下载并解析，容易长时间无响应。建议下载后用本地应用打开。")
            color: card.colors.muted
            font.pixelSize: 13
            lineHeight: 1.3
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            topPadding: 6
            PreviewButton {
                objectName: "largeDownload"
                primary: true
                colors: card.colors
                text: card.controller.busyAction === "download" ? qsTr("正在下载…") : qsTr("下载文件")
                enabled: !card.busy
                onClicked: card.downloadRequested()
            }
            PreviewButton {
                objectName: "largeOpen"
                visible: card.controller.desktopHost
                colors: card.colors
                text: card.controller.busyAction === "open" ? qsTr("正在准备…") : qsTr("用默认应用打开")
                enabled: !card.busy
                onClicked: card.openRequested()
            }
            PreviewButton {
                objectName: "largePreviewAnyway"
                colors: card.colors
                text: card.controller.loading ? qsTr("加载中…") : qsTr("仍要在线预览")
                enabled: !card.controller.loading
                onClicked: card.controller.previewAnyway()
            }
        }
    }
}
