import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Lumova.Ui
import Lumova.Charts
import Lumova.Chat

// The assistant's text as Markdown: one delegate per row of MarkdownRunModel (finished prose in
// runs, every other block of MessageMarkdown alone), chosen by kind.
// Prose is our own escaped rich text (no remote resources); links leave the program only through
// LinkOpener, settings links ("lmv://settings/{tab}") ask the conversation page for that tab.
// Images load through MarkdownImages (allowed sources only). Rows keep their delegates while the
// reply streams, so text appended after a finished block (code, a chart) never rebuilds it.
Item {
    id: root
    objectName: "markdownView"

    property alias text: md.text
    property alias streaming: md.streaming
    property real maxWidth: 600
    property color color: Theme.text
    readonly property alias model: md
    // The flickable the text scrolls in (the message list sets it; otherwise the nearest one
    // around): finished prose then draws only what is near its viewport. Without one, everything
    // is drawn.
    property Item viewport: null
    property Item enclosingFlickable: null
    readonly property Item scroller: viewport ? viewport : enclosingFlickable
    Component.onCompleted: {
        for (let p = parent; p; p = p.parent) {
            if (p.contentY !== undefined && p.contentItem !== undefined && p.originY !== undefined) {
                enclosingFlickable = p
                break
            }
        }
    }
    // The viewport's top and bottom in this item's coordinates (re-read whenever the view moves).
    readonly property real viewTop: scroller ? (scroller.contentY, scroller.originY, scroller.contentHeight, root.height,
                                               scroller.contentItem.mapToItem(root, 0, scroller.contentY).y) : 0
    readonly property real viewBottom: viewTop + (scroller ? scroller.height : 0)

    readonly property real basePx: Theme.fs(14)
    // The widest block's natural width: the bubble hugs short texts. Kept as a running maximum
    // (a binding over every block costs O(blocks) for each change of any block while a long reply
    // streams); all blocks are measured again only when the widest one shrinks or goes.
    property real widestBlock: 0
    property Item widestItem: null
    readonly property real naturalWidth: Math.min(widestBlock + (streaming ? 10 : 0), maxWidth)
    function noteWidth(item) {
        if (item.naturalWidth >= widestBlock) {
            widestBlock = item.naturalWidth
            widestItem = item
        } else if (item === widestItem) {
            Qt.callLater(root.measure)
        }
    }
    function measure() {
        let w = 0, widest = null
        for (let i = 0; i < repeater.count; ++i) {
            const c = repeater.itemAt(i)
            if (c && c.naturalWidth !== undefined && c.naturalWidth >= w) { w = c.naturalWidth; widest = c }
        }
        widestBlock = w
        widestItem = widest
    }
    implicitWidth: naturalWidth
    implicitHeight: column.height

    MessageMarkdown {
        id: md
        dark: Theme.dark
    }
    // What is drawn: finished prose merged into runs (one text item each), other blocks alone.
    MarkdownRunModel {
        id: runs
        source: md
        fontPx: root.basePx
        markerColor: Theme.textSecondary
        taskColor: Theme.accent
    }

    function openLink(link) {
        const tab = md.settingsLinkTab(link)
        if (tab.length > 0) ConversationStore.requestSettingsTab(tab)
        else LinkOpener.open(link)
    }

    // The prose block at the end of the text, where the streaming caret blinks (none when the
    // text ends in code, a table or an image). Kept here rather than as a binding in every block.
    property Item caretHost: null
    function updateCaretHost() {
        const item = repeater.count > 0 ? repeater.itemAt(repeater.count - 1) : null
        caretHost = item && item.textEdit !== undefined ? item : null
    }

    Column {
        id: column
        width: root.width
        spacing: 8
        Repeater {
            id: repeater
            model: runs
            delegate: chooser
            onItemAdded: (index, item) => {
                item.naturalWidthChanged.connect(() => root.noteWidth(item))
                root.noteWidth(item)
                root.updateCaretHost()
            }
            onItemRemoved: (index, item) => {
                if (item === root.widestItem) { root.widestItem = null; Qt.callLater(root.measure) }
                Qt.callLater(root.updateCaretHost)
            }
        }
    }

    DelegateChooser {
        id: chooser
        role: "kind"
        DelegateChoice { roleValue: "prose"; delegate: proseRun }
        DelegateChoice { roleValue: "paragraph"; delegate: prose }
        DelegateChoice { roleValue: "heading"; delegate: prose }
        DelegateChoice { roleValue: "html"; delegate: prose }
        DelegateChoice { roleValue: "code"; delegate: codeDelegate }
        DelegateChoice {
            roleValue: "chart"
            delegate: Item {
                id: chartItem
                required property string code
                required property bool complete
                required property int indent
                required property int quoteDepth
                readonly property real leftPad: indent * 22 + quoteDepth * 14
                readonly property real naturalWidth: root.maxWidth
                width: column.width
                height: chart.implicitHeight
                ChartBlock {
                    id: chart
                    x: chartItem.leftPad
                    width: Math.max(0, column.width - x)
                    height: implicitHeight
                    maxWidth: Math.max(0, root.maxWidth - x)
                    code: chartItem.code
                    complete: chartItem.complete
                    dark: Theme.dark
                }
            }
        }
        DelegateChoice { roleValue: "table"; delegate: tableDelegate }
        DelegateChoice {
            roleValue: "rule"
            delegate: Item {
                readonly property real naturalWidth: 0
                width: column.width
                height: 12
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: parent.width; height: 1; color: Theme.border }
            }
        }
        DelegateChoice {
            roleValue: "image"
            delegate: Item {
                id: imageItem
                required property string url
                required property string alt
                required property int indent
                required property int quoteDepth
                readonly property real leftPad: indent * 22 + quoteDepth * 14
                readonly property real naturalWidth: leftPad + image.naturalWidth
                width: column.width
                height: image.implicitHeight
                MarkdownImage {
                    id: image
                    x: imageItem.leftPad
                    width: implicitWidth
                    height: implicitHeight
                    maxWidth: Math.max(0, Math.min(column.width, root.maxWidth) - x)
                    url: imageItem.url
                    alt: imageItem.alt
                }
            }
        }
        DelegateChoice { roleValue: "action"; delegate: actionDelegate }
        DelegateChoice { roleValue: "more"; delegate: moreDelegate }
    }

    Component {
        id: codeDelegate
        Item {
            id: codeItem
            required property int index
            required property string code
            required property string language
            required property bool complete
            required property int indent
            required property int quoteDepth
            readonly property real leftPad: indent * 22 + quoteDepth * 14
            readonly property real naturalWidth: leftPad + block.naturalWidth
            width: column.width
            height: block.height
            CodeBlock {
                id: block
                x: codeItem.leftPad
                width: column.width - x
                height: implicitHeight
                maxWidth: root.maxWidth - x
                code: codeItem.code
                language: codeItem.language
                complete: codeItem.complete
                onCopyRequested: code => md.copyToClipboard(code)
            }
        }
    }

    Component {
        id: tableDelegate
        Column {
            id: tableItem
            required property string tableHtml
            required property var hidden
            readonly property real naturalWidth: Math.max(tableText.implicitWidth, cutNote.visible ? cutNote.implicitWidth : 0)
            width: column.width
            spacing: 4
            Flickable {
                objectName: "markdownTable"
                width: parent.width
                height: tableText.implicitHeight
                contentWidth: tableText.implicitWidth
                clip: true
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentWidth > width
                ScrollBar.horizontal: ScrollBar { policy: parent.contentWidth > parent.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
                Text {
                    id: tableText
                    text: tableItem.tableHtml
                    textFormat: Text.RichText
                    color: root.color
                    font.family: Theme.fontFamily
                    font.pixelSize: root.basePx * 0.93
                    onLinkActivated: link => root.openLink(link)
                }
            }
            Text {
                id: cutNote
                objectName: "markdownTableCut"
                visible: !!tableItem.hidden
                text: tableItem.hidden ? qsTr("表格较大（%1 行 × %2 列），仅显示前 %3 行、前 %4 列")
                                         .arg(tableItem.hidden.rows).arg(tableItem.hidden.columns)
                                         .arg(MessageMarkdown.MaxTableRows).arg(MessageMarkdown.MaxTableColumns) : ""
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(12)
            }
        }
    }

    // A paragraph holding only a settings link: a button that opens that settings tab.
    Component {
        id: actionDelegate
        Item {
            id: actionItem
            required property string plainText
            required property string tab
            required property int indent
            required property int quoteDepth
            readonly property real leftPad: indent * 22 + quoteDepth * 14
            readonly property real naturalWidth: leftPad + actionButton.width
            width: column.width
            height: actionButton.height
            AbstractButton {
                id: actionButton
                objectName: "md-action-link"
                x: actionItem.leftPad
                width: Math.min(actionRow.implicitWidth + 26, Math.max(0, column.width - x))
                height: 32
                hoverEnabled: true
                onClicked: ConversationStore.requestSettingsTab(actionItem.tab)
                background: Rectangle {
                    radius: 8
                    color: actionButton.hovered ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18) : Theme.accentSoft
                    border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
                }
                contentItem: Item {
                    Row {
                        id: actionRow
                        anchors.centerIn: parent
                        spacing: 6
                        Icon { anchors.verticalCenter: parent.verticalCenter; name: "gear"; color: Theme.accent; size: 15 }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: actionItem.plainText
                            textFormat: Text.PlainText
                            color: Theme.accent
                            font.family: Theme.fontFamily
                            font.pixelSize: root.basePx * 0.93
                            font.weight: Font.Medium
                        }
                    }
                }
            }
        }
    }

    // The end of a text too long to lay out at once.
    Component {
        id: moreDelegate
        Item {
            id: moreItem
            required property var hidden
            readonly property real naturalWidth: moreButton.implicitWidth
            width: column.width
            height: moreButton.height
            LmvButton {
                id: moreButton
                objectName: "markdownShowMore"
                variant: "secondary"
                implicitHeight: 32
                text: qsTr("内容较长，继续显示（还有 %1 字）").arg(moreItem.hidden ? moreItem.hidden.chars : 0)
                onClicked: md.showMore()
            }
        }
    }

    // A run of finished paragraphs and headings as one selectable rich text, laid out once and
    // drawn only near the viewport.
    Component {
        id: proseRun
        Item {
            id: run
            required property string html
            readonly property real naturalWidth: runText.naturalWidth
            width: column.width
            height: runText.height
            ProseRun {
                id: runText
                objectName: "markdownText"
                width: run.width
                maxWidth: root.maxWidth
                html: run.html
                color: root.color
                selectionColor: Theme.accent
                selectedTextColor: Theme.accentText
                font.family: Theme.fontFamily
                font.pixelSize: root.basePx
                clipToViewport: root.scroller !== null
                visibleTop: root.viewTop - run.y
                visibleBottom: root.viewBottom - run.y
                onLinkActivated: link => root.openLink(link)
            }
        }
    }

    // Paragraphs, headings and raw HTML (shown as text): the list marker or task box, the quote
    // bars and the selectable text.
    Component {
        id: prose
        Item {
            id: blk
            required property int index
            required property string kind
            required property string html
            required property string code
            required property int level
            required property int indent
            required property int quoteDepth
            required property string marker
            required property int task

            readonly property bool heading: kind === "heading"
            readonly property real leftPad: indent * 22 + quoteDepth * 14
            readonly property real markerWidth: markerText.visible ? markerText.implicitWidth + 6 : 0
            readonly property real naturalWidth: leftPad + markerWidth + edit.implicitWidth
            readonly property real fontPx: heading ? root.basePx * [1.45, 1.3, 1.15, 1.05, 1.0, 0.95][Math.max(0, Math.min(5, level - 1))]
                                                   : root.basePx
            width: column.width
            height: edit.height + (heading && index > 0 ? 4 : 0)

            Repeater {
                model: blk.quoteDepth
                Rectangle {
                    required property int index
                    x: index * 14
                    width: 3
                    radius: 1.5
                    height: blk.height
                    color: Theme.borderStrong
                }
            }

            Text {
                id: markerText
                x: blk.leftPad
                y: edit.y
                visible: blk.marker.length > 0 || blk.task >= 0
                text: blk.task === 1 ? "☑" : blk.task === 0 ? "☐" : blk.marker
                textFormat: Text.PlainText
                color: blk.task >= 0 ? Theme.accent : Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: blk.fontPx
            }

            TextEdit {
                id: edit
                objectName: "markdownText"
                x: blk.leftPad + blk.markerWidth
                y: blk.heading && blk.index > 0 ? 4 : 0
                width: Math.max(0, blk.width - x)
                readOnly: true
                selectByMouse: true
                persistentSelection: false
                // Raw HTML is shown as the text it is; everything else is our own escaped rich text.
                textFormat: blk.kind === "html" ? TextEdit.PlainText : TextEdit.RichText
                text: blk.kind === "html" ? blk.code : blk.html
                wrapMode: TextEdit.Wrap
                color: blk.quoteDepth > 0 ? Theme.textSecondary : root.color
                selectionColor: Theme.accent
                selectedTextColor: Theme.accentText
                font.family: Theme.fontFamily
                font.pixelSize: blk.fontPx
                font.bold: blk.heading
                onLinkActivated: link => root.openLink(link)
                HoverHandler { cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
            }

            readonly property alias textEdit: edit
        }
    }

    Rectangle {
        id: caret
        objectName: "streamCaret"
        visible: root.streaming && root.caretHost !== null
        readonly property Item edit: root.caretHost ? root.caretHost.textEdit : null
        readonly property rect end: root.streaming && edit && edit.width > 0 && edit.length >= 0
                                    ? edit.positionToRectangle(edit.length) : Qt.rect(0, 0, 0, 0)
        x: root.caretHost ? root.caretHost.x + edit.x + end.x + 2 : 0
        y: root.caretHost ? root.caretHost.y + edit.y + end.y + 2 : 0
        width: 2
        height: Math.max(10, end.height - 4)
        radius: 1
        color: Theme.accent
        SequentialAnimation on opacity {
            running: caret.visible
            loops: Animation.Infinite
            NumberAnimation { to: 0; duration: 500; easing.type: Easing.InOutQuad }
            NumberAnimation { to: 1; duration: 500; easing.type: Easing.InOutQuad }
        }
    }
}
