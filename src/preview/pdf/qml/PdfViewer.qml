import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Lumova.Preview.Pdf

// The PDF page viewer (ofv-pdf-viewer): an optional title and the pages (ofv-pdf-pages). Only the
// pages near the visible area exist as items (the viewer's live rows); the content height is the
// whole document's from the start.
Rectangle {
    id: root
    objectName: "ofv-pdf-viewer"

    property QtObject viewer
    property var colors
    readonly property alias flickable: flick

    color: colors ? colors.background : "#f3f4f6"
    focus: true

    function reportSize() {
        if (viewer) viewer.setViewportSize(flick.width, flick.height)
    }
    function reportArea() {
        if (viewer) viewer.setVisibleArea(flick.contentY, flick.height)
    }

    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy) && root.viewer && root.viewer.hasSelection) {
            root.viewer.copySelection()
            event.accepted = true
        }
    }

    Text {
        id: titleText
        objectName: "ofv-pdf-viewer-title"
        visible: root.viewer && root.viewer.title.length > 0
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        height: visible ? implicitHeight : 0
        text: root.viewer ? root.viewer.title : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 15
        font.bold: true
        color: root.colors ? root.colors.text : "#111827"
    }

    Flickable {
        id: flick
        objectName: "ofv-pdf-pages"
        anchors {
            left: parent.left; right: parent.right; bottom: parent.bottom
            top: titleText.visible ? titleText.bottom : parent.top
        }
        clip: true
        contentWidth: root.viewer ? root.viewer.contentWidth : 0
        contentHeight: root.viewer ? root.viewer.contentHeight : 0
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: contentWidth > width + 1 ? Flickable.HorizontalAndVerticalFlick : Flickable.VerticalFlick
        onContentYChanged: root.reportArea()
        onWidthChanged: root.reportSize()
        onHeightChanged: { root.reportSize(); root.reportArea() }
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; minimumSize: 0.04 }
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

        Repeater {
            model: root.viewer
            delegate: Rectangle {
                id: wrapper
                objectName: "ofv-pdf-page-wrapper"
                required property int pageIndex
                required property real pageX
                required property real pageY
                required property real pageWidth
                required property real pageHeight
                required property string pageState
                required property bool blank
                required property int imageRevision
                required property var matchRects
                required property var selectionRects

                x: pageX
                y: pageY
                width: pageWidth
                height: pageHeight
                color: "#ffffff"
                border.color: root.colors && root.colors.dark ? "#0b1220" : "#d1d5db"

                PdfPageItem {
                    objectName: "ofv-pdf-page"
                    anchors.fill: parent
                    visible: wrapper.pageState === "rendered"
                    viewer: root.viewer
                    page: wrapper.pageIndex
                    revision: wrapper.imageRevision
                }

                Text {
                    objectName: "ofv-pdf-skeleton"
                    visible: wrapper.pageState === "skeleton"
                    anchors.centerIn: parent
                    text: qsTr("页面 %1 加载中...").arg(wrapper.pageIndex + 1)
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#94a3b8"
                }

                Text {
                    objectName: "ofv-pdf-error"
                    visible: wrapper.pageState === "error"
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 24 }
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("无法渲染该页面。该页可能包含浏览器 PDF 引擎暂不支持的图形、字体或压缩特性。")
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#b91c1c"
                }

                Rectangle {
                    objectName: "ofv-pdf-empty"
                    visible: wrapper.blank
                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
                    height: emptyText.implicitHeight + 20
                    radius: 8
                    color: "#f8fafc"
                    border.color: "#e2e8f0"
                    Text {
                        id: emptyText
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                        wrapMode: Text.Wrap
                        text: qsTr("该页没有检测到可显示的 PDF 兼容内容。若这是 Illustrator/AI 文件，可能只包含私有编辑数据，建议导出为 PDF/SVG/PNG 后预览。")
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#475569"
                    }
                }

                Repeater {
                    model: wrapper.matchRects
                    Rectangle {
                        objectName: "ofv-search-match"
                        required property rect modelData
                        x: modelData.x - 1; y: modelData.y - 1
                        width: modelData.width + 2; height: modelData.height + 2
                        radius: 2
                        color: root.colors ? root.colors.searchHighlight : "#fde68a"
                        opacity: 0.55
                    }
                }

                Repeater {
                    model: wrapper.selectionRects
                    Rectangle {
                        objectName: "ofv-pdf-selection"
                        required property rect modelData
                        x: modelData.x; y: modelData.y
                        width: modelData.width; height: modelData.height
                        color: "#3b82f6"
                        opacity: 0.3
                    }
                }

                MouseArea {
                    id: selector
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    cursorShape: Qt.IBeamCursor
                    preventStealing: true
                    property point start
                    onPressed: mouse => {
                        root.forceActiveFocus()
                        if (mouse.button === Qt.RightButton) {
                            if (root.viewer.hasSelection) contextMenu.popup()
                            return
                        }
                        start = Qt.point(mouse.x, mouse.y)
                        root.viewer.clearSelection()
                    }
                    onPositionChanged: mouse => {
                        if (pressedButtons & Qt.LeftButton)
                            root.viewer.selectText(wrapper.pageIndex, start.x, start.y,
                                                   Math.max(0, Math.min(width, mouse.x)),
                                                   Math.max(0, Math.min(height, mouse.y)))
                    }
                }
            }
        }
    }

    Menu {
        id: contextMenu
        MenuItem {
            objectName: "ofv-pdf-copy"
            text: qsTr("复制")
            onTriggered: root.viewer.copySelection()
        }
    }

    Connections {
        target: root.viewer
        function onScrollRequested(top) {
            flick.contentY = Math.max(0, Math.min(top, flick.contentHeight - flick.height))
        }
    }

    // The size is reported only when it changes: the engine gives the first one (the item's
    // size when it is created may predate the window's layout).
    Component.onCompleted: if (viewer) viewer.setDevicePixelRatio(Screen.devicePixelRatio)
}
