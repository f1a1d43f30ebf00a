import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Core
import Lumova.Chat

// The current conversation's messages, oldest first, one MessageView per row. The view follows
// the bottom while it is close to it (a streaming reply, or any row growing, keeps the end in
// sight), jumps to the bottom when
// the conversation changes or the user sends, and loads older pages near the top while keeping
// the first visible message in place.
ListView {
    id: view
    objectName: "messageList"
    model: ConversationStore.messages
    clip: true
    spacing: 18
    topMargin: 20
    bottomMargin: 28
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    cacheBuffer: 600
    ScrollBar.vertical: ScrollBar { id: scrollBar; policy: ScrollBar.AsNeeded }

    // Following: the view keeps its bottom on the newest content.
    property bool following: true
    readonly property real followDistance: 80
    readonly property real pagingDistance: 60
    readonly property real distanceToBottom: contentHeight + originY + bottomMargin - (contentY + height)

    function scrollToEnd() {
        following = true
        Qt.callLater(view.settleAtEnd)
    }
    function settleAtEnd() {
        if (!following || count === 0) return
        settling = true
        positionViewAtEnd()
        // positionViewAtEnd stops at the last row; the bottom margin belongs to the end too.
        contentY = Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
        settling = false
    }

    // Only the user's scrolling (drag, flick, wheel, scroll bar) decides whether the view
    // follows; the view's own moves and its changing height estimates do not.
    property bool settling: false
    onContentYChanged: {
        if (!settling && (moving || scrollBar.pressed)) following = distanceToBottom < followDistance
        maybeLoadOlder()
    }
    // A new movement may ask for the next older page; one that ends at the top asks at once.
    onMovementStarted: if (!ConversationStore.loadingOlder) pagingArmed = true
    onMovementEnded: {
        following = distanceToBottom < followDistance
        if (!ConversationStore.loadingOlder) pagingArmed = true
        maybeLoadOlder()
    }
    onHeightChanged: if (following) Qt.callLater(settleAtEnd)
    // A message changed height while the view follows: the newest one grew (a streamed delta, a
    // file arriving) or one above it did (a picture loaded, a block re-laid out). Keep the end in
    // sight, unless the user is scrolling right now (the movement's end decides then).
    function rowResized() {
        if (following && !moving && !scrollBar.pressed) Qt.callLater(settleAtEnd)
    }

    Connections {
        target: ConversationStore.messages
        // A new conversation or a whole new history opens at its end.
        function onModelReset() { view.anchorRow = -1; view.pagingArmed = true; view.scrollToEnd() }
        function onRowsAboutToBeInserted(parent, first, last) {
            if (first === 0 && view.count > 0) view.rememberAnchor()
        }
        function onRowsInserted(parent, first, last) {
            if (first === 0 && view.count > last + 1 && view.anchorRow >= 0) {
                view.restoreAnchor(last - first + 1)
            } else if (last === view.count - 1) {
                // The user's own message always brings the view down; a reply follows if close.
                const model = ConversationStore.messages
                const role = model.data(model.index(last, 0), MessageListModel.MessageRoleRole)
                if (role === "user") view.scrollToEnd()
                else if (view.following) Qt.callLater(view.settleAtEnd)
            }
        }
    }
    Component.onCompleted: scrollToEnd()

    // ---- paging
    // The first visible row and its distance from the top edge, kept across an inserted page.
    property int anchorRow: -1
    property real anchorOffset: 0
    function rememberAnchor() {
        anchorRow = -1
        for (let y = contentY; y < contentY + height && anchorRow < 0; y += 8)
            anchorRow = indexAt(width / 2, y)
        const item = anchorRow >= 0 ? itemAtIndex(anchorRow) : null
        if (item === null) {
            anchorRow = -1
            return
        }
        anchorOffset = item.y - contentY
    }
    function restoreAnchor(inserted) {
        const row = anchorRow + inserted
        anchorRow = -1
        following = false
        settling = true
        positionViewAtIndex(row, ListView.Beginning)
        const item = itemAtIndex(row)
        if (item !== null) contentY = item.y - anchorOffset
        settling = false
    }
    // One page per approach to the top: the scroll (or its momentum) that asked for a page does
    // not ask again when the page has landed; the next movement does.
    property bool pagingArmed: true
    Connections {
        target: ConversationStore
        function onOlderMessagesLoaded() { if (!view.moving) view.pagingArmed = true }
    }
    function maybeLoadOlder() {
        if (count === 0 || contentY - originY + topMargin > pagingDistance) return
        if (!pagingArmed || !ConversationStore.currentHasMore || ConversationStore.loadingOlder) return
        if (ConversationStore.loadOlderMessagesOf(ConversationStore.currentConversationId)) pagingArmed = false
    }

    // An older page on its way: a spinner over the top edge (not a header: nothing moves).
    Rectangle {
        objectName: "olderSpinner"
        parent: view
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        z: 2
        width: 32
        height: 32
        radius: 16
        visible: ConversationStore.loadingOlder
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        Spinner { anchors.centerIn: parent; size: 16 }
    }

    delegate: MessageView {
        width: view.width
        onHeightChanged: view.rowResized()
        userName: view.userName
        userAvatar: view.userAvatar
        conversationId: ConversationStore.currentConversationId
        viewport: view
        onMenuRequested: (request, sceneX, sceneY) => contextMenu.show(request, sceneX, sceneY)
        onAnswered: (answer) => { if (ChatController) ChatController.sendUserAnswer(answer) }
    }

    // One context menu for every message, drawn over the list.
    MessageContextMenu {
        id: contextMenu
        parent: view
    }
    // Scrolling closes it, like any click elsewhere.
    onMovingChanged: if (moving) contextMenu.close()

    // The signed-in user, for the user's side of the conversation.
    property string userName: AuthStore.user && AuthStore.user.name ? AuthStore.user.name : ""
    property string userAvatar: SidebarState.avatarUrl
}
