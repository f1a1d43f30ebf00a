import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// A picture or a video in a message. Pictures: the image (fit within maxWidth × maxHeight, or
// fitted into a fixed tile when `cover`), "点击预览". Videos and audio: a dark tile with the poster
// frame (or a glyph), a play badge and the name on a band, "点击播放，右键更多操作". A click
// previews or plays; a right-click asks for the menu.
Item {
    id: tile
    // "image", "video" or "audio"
    property string kind: "image"
    property string name
    property string source      // what Image loads (data URL, image://lumova/…, file:)
    property string poster      // a poster image for videos, when there is one
    property var menuItem: ({})
    property real maxWidth: 360
    property real maxHeight: 400
    // Fixed tile (delivered files in the grid); pictures are fitted inside it.
    property bool cover: false
    property real tileWidth: 200
    signal menuRequested(real sceneX, real sceneY)

    readonly property bool isImage: kind === "image"
    // Videos: the frame at 0.1 s once it is captured, else the given poster, else the glyph.
    readonly property string capturedPoster: kind === "video" && VideoPosters
                                             ? VideoPosters.posterSource(menuItem.data || "", menuItem.url || "") : ""
    readonly property real naturalWidth: width

    // Pictures take their own size within the bounds; tiles are 8:9 (grid) or 16:10 (attachments).
    readonly property real fitScale: picture.implicitWidth > 0 && picture.implicitHeight > 0
                                     ? Math.min(1, maxWidth / picture.implicitWidth, maxHeight / picture.implicitHeight) : 1
    width: cover ? tileWidth
         : isImage ? (picture.status === Image.Ready ? Math.max(40, picture.implicitWidth * fitScale) : Math.min(maxWidth, 200))
         : Math.min(maxWidth, 240)
    height: cover ? Math.round(tileWidth * 9 / 8)
          : isImage ? (picture.status === Image.Ready ? Math.max(40, picture.implicitHeight * fitScale) : 150)
          : Math.round(width * 10 / 16)
    implicitWidth: width
    implicitHeight: height

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 8
        color: tile.isImage ? (Theme.dark ? Qt.rgba(1, 1, 1, 0.05) : Theme.surfaceAlt) : "#111318"
        border.width: tile.isImage ? 1 : 0
        border.color: Theme.border
        clip: true

        // Pictures are decoded at their own size (at most 720 × 800, never enlarged) and shown
        // whole: scaled down to fit the frame, centred in a grid tile. Posters fill the video tile.
        Image {
            id: picture
            objectName: "tileImage"
            anchors.fill: tile.isImage ? undefined : parent
            anchors.centerIn: tile.isImage ? parent : undefined
            width: tile.isImage ? implicitWidth : undefined
            height: tile.isImage ? implicitHeight : undefined
            scale: tile.isImage && implicitWidth > 0 && implicitHeight > 0
                   ? Math.min(1, frame.width / implicitWidth, frame.height / implicitHeight) : 1
            visible: tile.isImage || tile.poster.length > 0
            source: tile.isImage ? tile.source : tile.poster
            sourceSize.width: 720
            sourceSize.height: 800
            asynchronous: true
            cache: true
            fillMode: tile.isImage ? Image.Pad : Image.PreserveAspectCrop
            smooth: true
            mipmap: tile.isImage
        }
        Image {
            id: captured
            objectName: "tileCapturedPoster"
            anchors.fill: parent
            visible: status === Image.Ready
            source: tile.capturedPoster
            sourceSize.width: 720
            sourceSize.height: 800
            asynchronous: true
            cache: true
            fillMode: Image.PreserveAspectCrop
            smooth: true
        }
        // Loading or failed pictures stay an empty frame; a video without a poster shows its glyph.
        FileGlyph {
            anchors.centerIn: parent
            // Above the play badge of audio and video tiles.
            anchors.verticalCenterOffset: tile.isImage ? 0 : -48
            visible: picture.status !== Image.Ready && captured.status !== Image.Ready
            kind: tile.kind
            size: 28
            color: tile.isImage ? Theme.textMuted : Qt.rgba(1, 1, 1, 0.5)
        }
        // Play badge
        Rectangle {
            visible: !tile.isImage
            anchors.centerIn: parent
            width: 52
            height: 52
            radius: 26
            color: Qt.rgba(0, 0, 0, 0.55)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.35)
            Icon {
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: 2
                name: "play"
                size: 22
                color: "white"
            }
        }
        // Name band
        Rectangle {
            visible: !tile.isImage
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 26
            color: Qt.rgba(0, 0, 0, 0.55)
            Text {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                verticalAlignment: Text.AlignVCenter
                text: tile.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(11)
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                const p = tile.mapToItem(null, mouse.x, mouse.y)
                tile.menuRequested(p.x, p.y)
            } else if (MessageActions) {
                MessageActions.preview(tile.menuItem)
            }
        }
        ToolTip.visible: containsMouse
        ToolTip.text: tile.isImage ? qsTr("点击预览") : qsTr("点击播放，右键更多操作")
        ToolTip.delay: 600
    }
}
