import QtQuick
import QtQuick.Controls.Basic
import Lumova.Preview.Engine
import Lumova.Preview.Window

// The modal window that shows one file (or the pictures of one message) over a dimming layer.
// A click on the layer or Escape closes it; while it is open nothing beneath gets a click or a
// context menu. Opening an archive entry asks for a nested window above (openNested).
FocusScope {
    id: win
    objectName: "previewWindow"

    property alias filename: ctl.filename
    property alias mimeType: ctl.mimeType
    property alias previewBlob: ctl.previewBlob
    property alias fileSize: ctl.fileSize
    property alias localFile: ctl.localFile
    // The `data` of the file (base64 or a URL); Item already has a `data`.
    property alias fileData: ctl.data
    property alias sourceUrl: ctl.sourceUrl
    property alias fallbackUrls: ctl.fallbackUrls
    property alias imageGroup: ctl.imageGroup
    property var downloadHandler: null  // replaces the window's own download
    property var openNativeHandler: null  // replaces its own open-with-default
    property bool dark: false
    readonly property alias controller: ctl

    signal closeRequested()
    signal openNested(var properties)

    readonly property var colors: dark
        ? { surface: "#181b22", background: "#111318", border: "#2a2f3a", text: "#e9ebf1", muted: "#a6adbb",
            hover: "#252a34", accent: "#7381ff", accentHover: "#8994ff", accentSoft: Qt.rgba(0.45, 0.5, 1, 0.16),
            danger: "#f2555a", overlay: Qt.rgba(0, 0, 0, 0.6) }
        : { surface: "#ffffff", background: "#f4f5f8", border: "#e1e4ea", text: "#1a1e27", muted: "#565e6d",
            hover: "#e9ecf2", accent: "#4f5cf0", accentHover: "#3f4be0", accentSoft: Qt.rgba(0.31, 0.36, 0.94, 0.09),
            danger: "#dc3e42", overlay: Qt.rgba(0.07, 0.09, 0.13, 0.45) }
    readonly property int headerHeight: 57
    readonly property string currentImageName: gallery.item ? gallery.item.currentName : ""

    anchors.fill: parent
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: win.closeRequested()

    PreviewController { id: ctl }

    function download() {
        if (typeof win.downloadHandler === "function") win.downloadHandler()
        else ctl.download()
    }
    function openNative() {
        if (typeof win.openNativeHandler === "function") win.openNativeHandler()
        else ctl.openWithDefaultApp()
    }

    // The dimming layer: takes every click and wheel turn; a click outside the window closes it.
    Rectangle {
        objectName: "previewOverlay"
        anchors.fill: parent
        color: win.colors.overlay
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: (mouse) => { if (mouse.button === Qt.LeftButton) win.closeRequested() }
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Rectangle {
        id: frame
        objectName: "previewFrame"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 1280)
        height: parent.height - 32
        radius: 12
        color: win.colors.surface
        border.color: win.colors.border
        clip: true
        // Clicks inside never reach the layer (nor the page beneath).
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => wheel.accepted = true
        }

        // ---- header
        Item {
            id: header
            objectName: "previewHeader"
            width: parent.width
            height: win.headerHeight
            Row {
                id: titleRow
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: actions.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                PreviewFileIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    kind: ctl.iconKind
                    size: 18
                }
                Text {
                    objectName: "previewTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: titleRow.width - 26
                    text: win.currentImageName.length > 0 ? win.currentImageName : ctl.filename
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    color: win.colors.text
                    font.pixelSize: 15
                    font.weight: Font.Medium
                }
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Row {
                    visible: ctl.isHtml && ctl.body !== "gallery"
                    spacing: 0
                    PreviewButton {
                        objectName: "htmlRendered"
                        text: qsTr("渲染")
                        tip: qsTr("渲染显示")
                        colors: win.colors
                        checkedLook: ctl.htmlMode === "rendered"
                        onClicked: ctl.htmlMode = "rendered"
                    }
                    PreviewButton {
                        objectName: "htmlSource"
                        text: qsTr("源码")
                        tip: qsTr("查看源码")
                        colors: win.colors
                        checkedLook: ctl.htmlMode === "source"
                        onClicked: ctl.htmlMode = "source"
                    }
                }
                PreviewButton {
                    objectName: "previewShare"
                    glyph: "⤴"
                    tip: qsTr("分享")
                    colors: win.colors
                    onClicked: gallery.item ? ctl.shareImage(gallery.item.currentSrc, gallery.item.currentName) : ctl.share()
                }
                PreviewButton {
                    objectName: "previewOpen"
                    visible: ctl.showOpenButton && ctl.body !== "gallery"
                    glyph: "↗"
                    tip: ctl.isHtml ? qsTr("在默认浏览器打开") : qsTr("在默认应用打开")
                    colors: win.colors
                    enabled: ctl.busyAction.length === 0
                    onClicked: ctl.openFromHeader()
                }
                PreviewButton {
                    objectName: "previewGalleryDownload"
                    visible: ctl.body === "gallery"
                    glyph: "⤓"
                    tip: qsTr("下载")
                    colors: win.colors
                    onClicked: if (gallery.item) ctl.downloadImage(gallery.item.currentSrc, gallery.item.currentName)
                }
                PreviewButton {
                    objectName: "previewClose"
                    glyph: "✕"
                    tip: qsTr("关闭")
                    colors: win.colors
                    onClicked: win.closeRequested()
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: win.colors.border
            }
        }

        // ---- body
        Item {
            id: body
            objectName: "previewBody"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 1
            clip: true

            Loader {
                id: gallery
                anchors.fill: parent
                active: ctl.body === "gallery"
                sourceComponent: ImageGallery {
                    items: ctl.imageGroup.items || []
                    startIndex: ctl.imageGroup.index || 0
                    focus: true
                }
                onLoaded: item.forceActiveFocus()
            }

            Loader {
                anchors.fill: parent
                active: ctl.body === "large"
                sourceComponent: LargeFileCard {
                    controller: ctl
                    colors: win.colors
                    onDownloadRequested: win.download()
                    onOpenRequested: win.openNative()
                }
            }

            // Archives: the archive browser when this build has it, else the engine's card.
            Loader {
                id: archive
                objectName: "previewArchive"
                anchors.fill: parent
                active: ctl.body === "zip" || ctl.body === "archive"
                readonly property string browser: ctl.body === "zip" ? "ZipBrowser" : "ArchiveBrowser"
                source: active ? "qrc:/qt/qml/Lumova/Preview/Archive/" + browser + ".qml" : ""
                // Bound rather than assigned once: the browser reads the archive whenever its
                // path is set, also when the path arrives after the browser.
                Binding {
                    target: archive.item
                    when: archive.status === Loader.Ready
                    property: "filename"
                    value: ctl.filename
                }
                Binding {
                    target: archive.item
                    when: archive.status === Loader.Ready
                    property: "localPath"
                    value: ctl.archivePath
                }
                Connections {
                    target: archive.item
                    ignoreUnknownSignals: true
                    function onOpenEntry(path, name, mimeType) {
                        win.openNested({ filename: name, mimeType: mimeType || "application/octet-stream",
                                         previewBlob: path, fileSize: ctl.localFileSize(path) })
                    }
                    function onToast(text) { ctl.showToast(text) }
                }
            }

            Loader {
                id: engine
                objectName: "previewEngine"
                anchors.fill: parent
                active: ctl.body === "engine" || (archive.active && archive.status === Loader.Error)
                sourceComponent: FileViewerElement {
                    objectName: "previewViewer"
                    files: [{ file: ctl.contentPath || ctl.archivePath, fileName: ctl.filename, mimeType: ctl.mimeType }]
                    fit: "contain"
                    toolbar: ({ zoom: true, rotate: true, search: !ctl.isImage, download: false,
                                fullscreen: false, print: false })
                    theme: win.dark ? "dark" : "light"
                    locale: "zh-CN"
                }
            }

            Loader {
                anchors.fill: parent
                active: ctl.body === "inlinePdf"
                source: active ? "qrc:/qt/qml/Lumova/Preview/Pdf/InlinePdfViewer.qml" : ""
                onStatusChanged: {
                    if (status === Loader.Ready) {
                        item.filename = ctl.filename
                        item.mimeType = ctl.mimeType
                        item.pdfData = ctl.data
                        item.height = Qt.binding(() => body.height)
                    }
                }
            }

            Loader {
                anchors.fill: parent
                active: ctl.body === "html"
                sourceComponent: HtmlRenderedView {
                    html: ctl.htmlText
                    truncated: ctl.htmlTruncated
                    colors: win.colors
                }
            }

            // Lines: loading, reading an archive, failures.
            Column {
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 560)
                spacing: 10
                visible: lineText.text.length > 0
                Text {
                    id: lineText
                    objectName: "previewLine"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: ctl.body === "failed" || ctl.archiveError.length > 0 ? win.colors.danger : win.colors.muted
                    font.pixelSize: 14
                    text: ctl.body === "loading" ? qsTr("加载中...")
                        : ctl.body === "zipLoading" ? (ctl.archiveError.length > 0 ? qsTr("ZIP 加载失败：%1").arg(ctl.archiveError) : qsTr("正在读取压缩包…"))
                        : ctl.body === "archiveLoading" ? (ctl.archiveError.length > 0 ? qsTr("压缩包加载失败：%1").arg(ctl.archiveError) : qsTr("正在读取压缩包…"))
                        : ctl.body === "failed" ? qsTr("加载失败：%1").arg(ctl.loadError)
                        : ""
                }
            }
        }
    }
}
