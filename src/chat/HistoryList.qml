import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// The current conversation's messages as plain bubbles, oldest first, with older pages loaded
// when scrolled near the top. The full message view replaces the delegate.
ListView {
    id: view
    objectName: "historyList"
    model: ConversationStore.messages
    clip: true
    spacing: 14
    topMargin: 20
    bottomMargin: 24
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    // A conversation opens at its end and follows it until the user scrolls away.
    property bool following: true
    onMovementEnded: following = atYEnd
    onContentHeightChanged: if (following) Qt.callLater(positionViewAtEnd)
    Connections {
        target: ConversationStore.messages
        function onModelReset() { view.following = true; Qt.callLater(view.positionViewAtEnd) }
        // An older page above keeps the rows on screen where they were.
        function onRowsInserted(parent, first, last) {
            if (first === 0 && view.count > last + 1) {
                view.following = false
                view.positionViewAtIndex(last + 1, ListView.Beginning)
            }
        }
    }
    Component.onCompleted: positionViewAtEnd()

    // Near the top with older history left: the next page.
    onContentYChanged: {
        if (count === 0 || contentY - originY > 60) return
        if (!ConversationStore.currentHasMore || ConversationStore.loadingOlder) return
        ConversationStore.loadOlderMessagesOf(ConversationStore.currentConversationId)
    }

    delegate: Item {
        id: bubbleRow
        required property string role
        required property string content
        required property var attachments
        required property var files
        required property bool isStreaming
        readonly property bool mine: role === "user"
        readonly property string shown: {
            let parts = []
            if (content.length > 0) parts.push(content)
            for (let i = 0; i < attachments.length; ++i) parts.push("📎 " + attachments[i].name)
            for (let j = 0; j < files.length; ++j) parts.push("📄 " + files[j].filename)
            return parts.join("\n")
        }
        width: view.width
        height: bubble.height
        visible: shown.length > 0 || isStreaming
        Rectangle {
            id: bubble
            readonly property real maxWidth: Math.min(680, bubbleRow.width * 0.8)
            x: bubbleRow.mine ? bubbleRow.width - width - 28 : 28
            width: Math.min(maxWidth, label.implicitWidth + 28)
            height: Math.max(40, label.implicitHeight + 20)
            radius: 12
            color: bubbleRow.mine ? Theme.accent : Theme.surface
            border.width: bubbleRow.mine ? 0 : 1
            border.color: Theme.border
            Text {
                id: label
                x: 14
                y: 10
                width: Math.min(implicitWidth, bubble.maxWidth - 28)
                text: bubbleRow.shown.length > 0 ? bubbleRow.shown : "…"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: bubbleRow.mine ? Theme.accentText : Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(14)
                lineHeight: 1.25
            }
        }
    }
}
