import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Lumova.Preview.Text

// The code view (ofv-code-container): header with title and actions, notices, and the body of
// line-numbered rows. Rows are virtualised; very long lines continue on further rows.
Rectangle {
    id: root
    objectName: "ofv-code-container"

    property QtObject preview
    property var colors

    readonly property bool dark: preview ? preview.dark : false
    readonly property real zoom: preview ? preview.zoom : 1
    readonly property real fontPx: 13 * zoom
    readonly property real rowHeight: Math.ceil(fontPx * 1.6)
    readonly property real charWidth: preview ? preview.charWidth(fontPx) : 8
    readonly property real gutterWidth: Math.max(3, String(preview ? preview.totalLines : 1).length) * charWidth + 28
    readonly property color textColor: colors ? colors.text : "#111827"
    readonly property color mutedColor: colors ? colors.mutedText : "#475569"
    readonly property color borderColor: colors ? colors.border : "#d1d5db"

    color: colors ? colors.background : "#f3f4f6"

    CodeHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        preview: root.preview
        colors: root.colors
        onDownloadClicked: saveDialog.open()
    }

    Column {
        id: notices
        anchors { left: parent.left; right: parent.right; top: header.bottom; leftMargin: 12; rightMargin: 12; topMargin: 8 }
        spacing: 6
        Repeater {
            model: root.preview ? [root.preview.truncationNotice, root.preview.highlightNotice].filter(t => t.length > 0) : []
            Rectangle {
                objectName: "ofv-code-notice"
                required property string modelData
                width: notices.width
                height: noticeText.implicitHeight + 14
                radius: 8
                color: root.dark ? "#3b2f12" : "#fffbeb"
                border.color: root.dark ? "#92400e" : "#fcd34d"
                Text {
                    id: noticeText
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
                    text: parent.modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: root.dark ? "#fde68a" : "#92400e"
                }
            }
        }
    }

    Rectangle {
        id: body
        objectName: "ofv-code-body"
        anchors { left: parent.left; right: parent.right; top: notices.bottom; bottom: parent.bottom; margins: 12 }
        radius: 10
        color: root.dark ? "#1f2937" : "#ffffff"
        border.color: root.borderColor
        clip: true

        Rectangle {
            objectName: "ofv-code-gutter"
            x: 1; y: 1
            width: root.gutterWidth
            height: parent.height - 2
            color: root.dark ? "#1b2330" : "#f8fafc"
            radius: 9
            Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: root.borderColor }
        }

        ListView {
            id: list
            objectName: "ofv-code-lines"
            anchors.fill: parent
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            model: root.preview ? root.preview.lines : null
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: root.preview && root.preview.wrapped ? Flickable.VerticalFlick : Flickable.HorizontalAndVerticalFlick
            contentWidth: root.preview && root.preview.wrapped
                          ? width : Math.max(width, root.gutterWidth + root.preview.maxColumns * root.charWidth + 40)
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: Item {
                id: row
                required property string lineNumber
                required property string lineText
                required property var spans
                required property var matches
                width: list.contentWidth
                height: Math.max(root.rowHeight, code.implicitHeight)

                Text {
                    width: root.gutterWidth - 14
                    height: root.rowHeight
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    text: row.lineNumber
                    font.family: "DejaVu Sans Mono"
                    font.pixelSize: root.fontPx
                    color: root.dark ? "#636d83" : "#94a3b8"
                    Accessible.ignored: true
                }
                CodeTextItem {
                    id: code
                    x: root.gutterWidth + 12
                    width: row.width - x - 16
                    height: implicitHeight
                    text: row.lineText
                    spans: row.spans
                    matches: row.matches
                    dark: root.dark
                    wrap: root.preview ? root.preview.wrapped : false
                    pixelSize: root.fontPx
                    lineHeight: 1.6
                    matchColor: root.colors ? root.colors.searchHighlight : "#fde68a"
                }
            }
        }
    }

    Connections {
        target: root.preview
        function onRevealRow(row) { list.positionViewAtIndex(row, ListView.Center) }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        currentFile: "file:///" + (root.preview ? root.preview.fileName : "")
        onAccepted: root.preview.saveText(selectedFile)
    }
}
