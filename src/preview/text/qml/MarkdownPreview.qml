import QtQuick
import QtQuick.Controls.Basic
import Lumova.Preview.Text

// The Markdown view (ofv-markdown-body): one delegate per block (paragraph, heading, code, table,
// rule, image placeholder, raw HTML shown as text), virtualised. Links go through the preview's
// activateLink: only external addresses leave the program; "#…" scrolls to the heading.
Rectangle {
    id: root
    objectName: "ofv-markdown-body"

    property QtObject preview
    property var colors

    readonly property bool dark: preview ? preview.dark : false
    readonly property real zoom: preview ? preview.zoom : 1
    readonly property real basePx: 15 * zoom
    readonly property color textColor: colors ? colors.text : "#111827"
    readonly property color mutedColor: colors ? colors.mutedText : "#475569"
    readonly property color borderColor: colors ? colors.border : "#d1d5db"

    color: colors ? colors.surface : "#ffffff"

    function openLink(link) {
        const block = preview.activateLink(link)
        if (block >= 0) list.positionViewAtIndex(block, ListView.Beginning)
    }

    // A document beyond the display cap: only its beginning is laid out.
    Rectangle {
        id: notice
        objectName: "ofv-code-notice"
        readonly property string text: root.preview ? root.preview.truncationNotice : ""
        visible: text.length > 0
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
        height: visible ? noticeText.implicitHeight + 14 : 0
        radius: 8
        color: root.dark ? "#3b2f12" : "#fffbeb"
        border.color: root.dark ? "#92400e" : "#fcd34d"
        Text {
            id: noticeText
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
            text: notice.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: root.dark ? "#fde68a" : "#92400e"
        }
    }

    ListView {
        id: list
        anchors.fill: parent
        anchors.margins: 32 * Math.min(1, root.zoom)
        anchors.topMargin: (notice.visible ? notice.height + 12 : 0) + 32 * Math.min(1, root.zoom)
        model: root.preview ? root.preview.blocks : null
        spacing: Math.round(root.basePx * 0.7)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Item {
            id: blk
            required property int index
            required property string kind
            required property string html
            required property int level
            required property int indent
            required property int quoteDepth
            required property string marker
            required property int task
            required property string code
            required property string language
            required property string tableHtml
            required property string url
            required property string alt
            required property var matches

            readonly property real contentWidth: Math.min(list.width, 920 * root.zoom)
            readonly property real leftPad: indent * 26 * root.zoom + quoteDepth * 18
            width: list.width
            height: loader.item ? loader.item.height : 0

            Repeater {
                model: blk.quoteDepth
                Rectangle {
                    required property int index
                    x: (list.width - blk.contentWidth) / 2 + index * 18
                    width: 3; radius: 1.5
                    height: blk.height + list.spacing
                    color: root.dark ? "#475569" : "#cbd5e1"
                }
            }

            Loader {
                id: loader
                x: (list.width - blk.contentWidth) / 2 + blk.leftPad
                width: blk.contentWidth - blk.leftPad
                sourceComponent: blk.kind === "heading" ? heading
                               : blk.kind === "code" || blk.kind === "html" ? codeBlock
                               : blk.kind === "table" ? table
                               : blk.kind === "rule" ? rule
                               : blk.kind === "image" ? image : paragraph
            }

            Component {
                id: paragraph
                Item {
                    width: loader.width
                    height: para.implicitHeight
                    Text {
                        id: markerText
                        visible: blk.marker.length > 0 || blk.task >= 0
                        width: visible ? implicitWidth : 0
                        text: blk.task === 1 ? "☑" : blk.task === 0 ? "☐" : blk.marker
                        textFormat: Text.PlainText
                        font.pixelSize: root.basePx
                        color: blk.task >= 0 ? "#3b82f6" : root.mutedColor
                        lineHeight: 1.65
                    }
                    Text {
                        id: para
                        x: markerText.width > 0 ? markerText.width + 8 : 0
                        width: parent.width - x
                        text: blk.html
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        font.pixelSize: root.basePx
                        lineHeight: 1.65
                        color: blk.quoteDepth > 0 ? root.mutedColor : root.textColor
                        font.strikeout: false
                        onLinkActivated: link => root.openLink(link)
                        HoverHandler { cursorShape: para.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor }
                    }
                }
            }
            Component {
                id: heading
                Column {
                    width: loader.width
                    topPadding: blk.index > 0 ? root.basePx * (blk.level <= 2 ? 0.9 : 0.4) : 0
                    spacing: 6
                    Text {
                        width: parent.width
                        text: blk.html
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        font.pixelSize: root.basePx * [2.0, 1.5, 1.25, 1.1, 1.0, 0.9][blk.level - 1]
                        font.bold: true
                        color: root.textColor
                        onLinkActivated: link => root.openLink(link)
                    }
                    Rectangle {
                        visible: blk.level <= 2
                        width: parent.width; height: 1
                        color: root.borderColor
                    }
                }
            }
            Component {
                id: codeBlock
                Rectangle {
                    width: loader.width
                    height: codeCol.height + 2
                    radius: 8
                    color: root.dark ? "#111827" : "#f8fafc"
                    border.color: root.borderColor
                    Column {
                        id: codeCol
                        width: parent.width
                        y: 1
                        Text {
                            visible: blk.language.length > 0
                            leftPadding: 14; topPadding: 8
                            text: blk.language
                            textFormat: Text.PlainText
                            font.pixelSize: 11 * root.zoom
                            color: root.mutedColor
                        }
                        Flickable {
                            width: parent.width
                            height: codeText.implicitHeight + 24
                            contentWidth: codeText.implicitWidth + 28
                            clip: true
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            CodeTextItem {
                                id: codeText
                                x: 14; y: 12
                                width: implicitWidth
                                height: implicitHeight
                                text: blk.code
                                language: blk.kind === "code" ? (blk.language.length > 0 ? blk.language.toLowerCase() : "none") : ""
                                matches: blk.matches
                                dark: root.dark
                                pixelSize: 13 * root.zoom
                                matchColor: root.colors ? root.colors.searchHighlight : "#fde68a"
                            }
                        }
                    }
                }
            }
            Component {
                id: table
                Flickable {
                    width: loader.width
                    height: tableText.implicitHeight
                    contentWidth: tableText.implicitWidth
                    clip: true
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    Text {
                        id: tableText
                        text: blk.tableHtml
                        textFormat: Text.RichText
                        font.pixelSize: root.basePx * 0.93
                        color: root.textColor
                        onLinkActivated: link => root.openLink(link)
                    }
                }
            }
            Component {
                id: rule
                Item {
                    width: loader.width
                    height: root.basePx
                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 2; color: root.borderColor }
                }
            }
            Component {
                id: image
                Rectangle {
                    objectName: "ofv-markdown-image"
                    width: Math.min(loader.width, 420)
                    height: imageCol.implicitHeight + 24
                    radius: 8
                    color: root.colors ? root.colors.mutedSurface : "#f8fafc"
                    border.color: root.borderColor
                    Column {
                        id: imageCol
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 14 }
                        spacing: 4
                        Text {
                            text: "🖼 " + (blk.alt.length > 0 ? blk.alt : "图片")
                            textFormat: Text.PlainText
                            font.pixelSize: root.basePx * 0.93
                            color: root.textColor
                            width: parent.width
                            elide: Text.ElideRight
                        }
                        Text {
                            text: blk.url
                            textFormat: Text.PlainText
                            font.pixelSize: 11 * root.zoom
                            color: root.mutedColor
                            width: parent.width
                            elide: Text.ElideMiddle
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: root.preview
        function onRevealRow(row) { list.positionViewAtIndex(row, ListView.Center) }
    }
}
