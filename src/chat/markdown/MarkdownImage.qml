import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// An image of assistant Markdown. Nothing without an address; an address that may not load
// (file:, qrc:, relative, oversized data:) shows the alt text. While loading: a frame with a
// spinner. Loaded: the image scaled to the available width, with "预览" and "下载" on hover; a
// click previews it in the zoom overlay.
Item {
    id: root
    objectName: "markdownImage"

    property string url
    property string alt
    property real maxWidth: 600
    property real maxHeight: 420

    readonly property bool hasAddress: url.trim().length > 0
    readonly property int status: img.status
    readonly property bool ready: img.status === MarkdownImageItem.Ready
    readonly property bool showsAlt: img.status === MarkdownImageItem.Refused || img.status === MarkdownImageItem.Error
    readonly property size fitted: {
        if (!ready || img.implicitWidth <= 0) return Qt.size(0, 0)
        const s = Math.min(1, maxWidth / img.implicitWidth, maxHeight / img.implicitHeight)
        return Qt.size(Math.round(img.implicitWidth * s), Math.round(img.implicitHeight * s))
    }
    readonly property real naturalWidth: !hasAddress ? 0 : ready ? fitted.width : showsAlt ? altLabel.implicitWidth : 240

    visible: hasAddress
    implicitWidth: naturalWidth
    implicitHeight: !hasAddress ? 0 : ready ? fitted.height : showsAlt ? altLabel.implicitHeight : 160

    signal previewRequested()

    MarkdownImageItem {
        id: img
        objectName: "markdownImageItem"
        source: root.hasAddress ? root.url : ""
        width: root.fitted.width
        height: root.fitted.height
        radius: 8
        visible: root.ready
    }

    // Loading frame.
    Rectangle {
        visible: img.status === MarkdownImageItem.Loading
        width: 240
        height: 160
        radius: 8
        color: Theme.surfaceAlt
        border.color: Theme.border
        Spinner { anchors.centerIn: parent }
    }

    // Refused or failed: the alt text as text.
    Text {
        id: altLabel
        objectName: "markdownImageAlt"
        visible: root.showsAlt
        width: Math.min(implicitWidth, root.maxWidth)
        text: root.alt.length > 0 ? "[" + root.alt + "]" : qsTr("[图片]")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(14)
        font.italic: true
    }

    HoverHandler { id: hover; enabled: root.ready }
    TapHandler {
        enabled: root.ready
        onTapped: root.openPreview()
    }

    Row {
        objectName: "markdownImageActions"
        anchors { top: img.top; right: img.right; margins: 8 }
        spacing: 6
        visible: root.ready && (hover.hovered || previewButton.hovered || downloadButton.hovered)
        ImageActionButton { id: previewButton; objectName: "markdownImagePreview"; label: qsTr("预览"); onClicked: root.openPreview() }
        ImageActionButton { id: downloadButton; objectName: "markdownImageDownload"; label: qsTr("下载"); onClicked: root.download() }
    }

    component ImageActionButton: AbstractButton {
        property string label
        hoverEnabled: true
        width: buttonLabel.implicitWidth + 18
        height: 26
        background: Rectangle { radius: 6; color: parent.hovered ? Qt.rgba(0, 0, 0, 0.72) : Qt.rgba(0, 0, 0, 0.55) }
        contentItem: Text {
            id: buttonLabel
            text: parent.label
            color: "#ffffff"
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    function openPreview() {
        root.previewRequested()
        const overlay = overlayComponent.createObject(root, { url: root.url, alt: root.alt })
        overlay.closed.connect(() => overlay.destroy())
        overlay.open()
    }
    function download() {
        if (MarkdownImages) MarkdownImages.download(root.url, root.alt)
    }

    Component {
        id: overlayComponent
        ImageZoomOverlay {}
    }
}
