import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// A file in a message that is neither shown as a picture nor as a video tile: its type glyph,
// name, creation time and size, with "预览" (or "播放") and "下载". A click previews it; a
// right-click opens the file menu.
Rectangle {
    id: card
    objectName: "fileCard"
    // {name, mimeType, data, url, size, sizeText, timestamp, kind}
    property var file: ({})
    property real maxWidth: 360
    signal menuRequested(real sceneX, real sceneY)

    readonly property bool playable: file.kind === "audio" || file.kind === "video" || file.kind === "media"
    // Also what the preview window opens with: size (for its large-file guard), a local copy and
    // further addresses to try.
    readonly property var menuItem: ({ name: file.name || "", mime: file.mimeType || "",
                                       data: file.data || "", url: file.url || "",
                                       fileSize: file.size > 0 ? file.size : -1, localFile: file.localFile || "",
                                       fallbackUrls: file.fallbackUrls || [] })
    readonly property string created: file.timestamp ? MessageMenus.createdText(Number(file.timestamp)) : ""
    readonly property real naturalWidth: Math.min(maxWidth, 360)

    width: naturalWidth
    implicitWidth: naturalWidth
    implicitHeight: 64 + (actions.visible ? 0 : 0)
    height: implicitHeight
    radius: 10
    color: area.containsMouse ? Theme.surfaceHover : (Theme.dark ? Qt.rgba(1, 1, 1, 0.04) : Theme.surfaceAlt)
    border.width: 1
    border.color: Theme.border

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                const p = card.mapToItem(null, mouse.x, mouse.y)
                card.menuRequested(p.x, p.y)
            } else if (MessageActions) {
                MessageActions.preview(card.menuItem)
            }
        }
        ToolTip.visible: containsMouse && !previewButton.hovered && !downloadButton.hovered
        ToolTip.text: card.playable ? qsTr("点击播放") : qsTr("点击预览")
        ToolTip.delay: 600
    }

    Rectangle {
        id: glyphBox
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 8
        color: Theme.accentSoft
        FileGlyph {
            anchors.centerIn: parent
            kind: MessageMenus.glyphKind(card.file.name || "", card.file.mimeType || "")
            size: 24
            color: Theme.accent
        }
    }

    Column {
        anchors.left: glyphBox.right
        anchors.leftMargin: 10
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            objectName: "fileName"
            width: parent.width
            text: card.file.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
            font.weight: Font.Medium
        }
        Text {
            width: parent.width
            visible: text.length > 0
            text: [card.file.sizeText || "", card.created].filter(t => t.length > 0).join("  ·  ")
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(11)
        }
    }

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        CardAction {
            id: previewButton
            objectName: "filePreview"
            visible: !(card.file.archive)
            iconName: card.playable ? "play" : "eye"
            tip: card.playable ? qsTr("播放") : qsTr("预览")
            onClicked: if (MessageActions) MessageActions.preview(card.menuItem)
        }
        CardAction {
            id: downloadButton
            objectName: "fileDownload"
            iconName: "download"
            tip: qsTr("下载")
            onClicked: if (MessageActions) MessageActions.download(card.menuItem)
        }
    }

    component CardAction: AbstractButton {
        id: act
        property string iconName
        property string tip
        implicitWidth: 30
        implicitHeight: 30
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: tip
        ToolTip.delay: 300
        background: Rectangle {
            radius: 6
            color: act.hovered ? Theme.surface : "transparent"
        }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                name: act.iconName
                size: 16
                color: act.hovered ? Theme.accent : Theme.textSecondary
            }
        }
    }
}
