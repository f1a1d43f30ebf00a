import QtQuick
import QtQuick.Controls.Basic
import Qt.labs.qmlmodels
import Lumova.Ui
import Lumova.Chat

// One message: the avatar, a header (name, time, streaming state) and a bubble whose content is a
// column of blocks chosen by kind. User messages sit on the right, the assistant's on the left;
// the body is at most 80 % of the row.
Item {
    id: root
    objectName: "message-" + messageId

    required property int index
    required property string messageId
    required property string role
    required property string content
    required property var attachments
    required property var files
    required property var events
    required property string status
    required property double timestamp
    required property bool isStreaming
    required property string thinking
    required property string toolRunningName
    required property double toolElapsedSec
    required property double toolLimitSec
    required property bool waitingForUser
    required property string pendingQuestion
    required property var pendingOptions
    required property var pendingAskTimeoutSec
    required property bool askExpired
    required property string autoSelectedAnswer

    property string userName
    property string userAvatar
    property string conversationId
    // The list this message scrolls in: long Markdown draws only what is near its viewport.
    property Item viewport: null

    // A right-click asks the list for the context menu: {msgId, kind, streaming, selectedText, item}.
    signal menuRequested(var request, real sceneX, real sceneY)
    // The answer to the agent's question.
    signal answered(string answer)

    function requestMenu(kind, item, sceneX, sceneY) {
        menuRequested({ msgId: root.messageId, kind: kind, streaming: root.isStreaming,
                        selectedText: "", item: item }, sceneX, sceneY)
    }
    // Right-click on text: the selection is dropped and its text remembered for "复制".
    function textMenu(block, mouse) {
        const edit = root.selectionIn(block)
        const selected = edit ? edit.selectedText : ""
        if (edit) edit.deselect()
        const p = block.mapToItem(null, mouse.x, mouse.y)
        menuRequested({ msgId: root.messageId, kind: "text", streaming: root.isStreaming,
                        selectedText: selected, item: null }, p.x, p.y)
    }
    function selectionIn(item) {
        if (item.selectedText !== undefined && item.selectedText.length > 0 && item.deselect !== undefined)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = root.selectionIn(item.children[i])
            if (found) return found
        }
        return null
    }

    readonly property bool mine: role === "user"
    readonly property int attachmentCount: attachments ? attachments.length : 0
    readonly property int fileCount: files ? files.length : 0
    readonly property int eventCount: events ? events.length : 0
    readonly property bool hasContent: content.length > 0
    readonly property bool failed: status === "error"
    // Kinds of the bubble's blocks: a string, so that the block column is rebuilt only when the
    // set of kinds changes, never on a streamed delta.
    readonly property string blockKinds: MessageFormat.blockKinds(attachmentCount > 0, hasContent, fileCount > 0)
    readonly property bool awaitingFirstContent: MessageFormat.isThinking(isStreaming, hasContent, eventCount > 0,
                                                              fileCount > 0, attachmentCount > 0)
    readonly property string streamState: MessageFormat.headerState(isStreaming, hasContent, eventCount > 0,
                                                                    fileCount > 0, attachmentCount > 0)

    readonly property int sidePadding: width < 560 ? 14 : 28
    readonly property int avatarSize: 32
    readonly property int gap: 10
    readonly property real bodyMaxWidth: Math.max(120, Math.min((width - 2 * sidePadding) * 0.8,
                                                                width - 2 * sidePadding - avatarSize - gap))

    implicitHeight: Math.max(avatar.height, body.height)
    height: implicitHeight

    MessageAvatar {
        id: avatar
        x: root.mine ? root.width - root.sidePadding - width : root.sidePadding
        size: root.avatarSize
        assistant: !root.mine
        letter: MessageFormat.avatarLetter(root.userName)
        source: root.mine ? root.userAvatar : ""
    }

    Column {
        id: body
        x: root.mine ? avatar.x - root.gap - width : avatar.x + avatar.width + root.gap
        width: root.bodyMaxWidth
        spacing: 6

        MessageHeader {
            x: root.mine ? body.width - width : 0
            mine: root.mine
            name: root.mine ? MessageFormat.senderName(root.userName) : "Lumova"
            time: MessageFormat.formatMessageTime(root.timestamp)
            state: root.streamState
        }

        // The agent's work (reasoning, steps, the running tool) while the reply streams.
        Loader {
            objectName: "processSlot"
            active: root.isStreaming && (root.thinking.length > 0 || root.eventCount > 0)
            visible: active
            sourceComponent: ProcessSection {
                width: body.width
                thinking: root.thinking
                events: root.events
                toolName: root.toolRunningName
                elapsedSec: root.toolElapsedSec
                limitSec: root.toolLimitSec
            }
        }

        // Streaming with nothing to show yet.
        Rectangle {
            objectName: "thinkingBubble"
            visible: root.awaitingFirstContent
            width: thinkingRow.implicitWidth + 28
            height: 38
            radius: 12
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
            Row {
                id: thinkingRow
                anchors.centerIn: parent
                spacing: 8
                // Three dots rising in turn.
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Repeater {
                        model: 3
                        Rectangle {
                            id: dot
                            required property int index
                            width: 6
                            height: 6
                            radius: 3
                            color: Theme.accent
                            opacity: 0.3
                            SequentialAnimation on opacity {
                                running: root.awaitingFirstContent
                                loops: Animation.Infinite
                                PauseAnimation { duration: dot.index * 180 }
                                NumberAnimation { to: 1; duration: 300 }
                                NumberAnimation { to: 0.3; duration: 300 }
                                PauseAnimation { duration: (2 - dot.index) * 180 + 200 }
                            }
                        }
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("正在思考")
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                }
            }
        }

        Rectangle {
            id: bubble
            objectName: "bubble"
            visible: root.blockKinds.length > 0
            readonly property int padding: 14
            readonly property real innerMax: body.width - 2 * padding
            x: root.mine ? body.width - width : 0
            width: Math.min(body.width, blocks.naturalWidth + 2 * padding)
            height: blocks.height + 2 * (padding - 3)
            radius: 14
            color: root.failed ? Theme.dangerSoft
                 : root.mine ? Theme.accentSoft : Theme.surface
            border.width: root.mine && !root.failed ? 0 : 1
            border.color: root.failed ? Theme.danger : Theme.border

            Column {
                id: blocks
                x: bubble.padding
                y: bubble.padding - 3
                width: bubble.width - 2 * bubble.padding
                spacing: 10
                // The widest block's natural width: the bubble hugs short texts.
                readonly property real naturalWidth: {
                    let w = 0
                    for (let i = 0; i < children.length; ++i)
                        if (children[i].naturalWidth !== undefined)
                            w = Math.max(w, children[i].naturalWidth)
                    return Math.min(w, bubble.innerMax)
                }

                Repeater {
                    // The assistant's text is Markdown; the user's stays plain.
                    model: root.blockKinds.length > 0
                           ? root.blockKinds.split(",").map(k => k === "text" && !root.mine ? "markdown" : k) : []
                    delegate: chooser
                }
            }
        }

        // The agent's open question, and what became of an earlier one.
        Loader {
            active: root.waitingForUser
            visible: active
            sourceComponent: AskCard {
                maxWidth: body.width
                question: root.pendingQuestion
                options: root.pendingOptions || []
                timeoutSec: root.pendingAskTimeoutSec
                onAnswered: (answer) => root.answered(answer)
            }
        }
        Repeater {
            model: [
                { shown: root.autoSelectedAnswer.length > 0, name: "askAutoSelected",
                  text: AskCardRules.autoSelectedText(root.autoSelectedAnswer) },
                { shown: root.askExpired, name: "askExpired", text: AskCardRules.expiredText() }
            ].filter(b => b.shown)
            Rectangle {
                required property var modelData
                objectName: modelData.name
                width: Math.min(body.width, barText.implicitWidth + 24)
                height: barText.implicitHeight + 12
                radius: 8
                color: Theme.surfaceAlt
                border.width: 1
                border.color: Theme.border
                Text {
                    id: barText
                    x: 12
                    y: 6
                    width: parent.width - 24
                    text: modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                }
            }
        }
    }

    DelegateChooser {
        id: chooser
        role: "modelData"
        DelegateChoice {
            roleValue: "text"
            TextBlock {
                id: textBlock
                width: blocks.width
                maxWidth: bubble.innerMax
                text: root.content
                streaming: root.isStreaming
                color: root.failed ? Theme.danger : Theme.text
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: (mouse) => root.textMenu(textBlock, mouse)
                }
            }
        }
        DelegateChoice {
            roleValue: "markdown"
            MarkdownView {
                id: markdownBlock
                width: blocks.width
                maxWidth: bubble.innerMax
                text: root.content
                streaming: root.isStreaming
                viewport: root.viewport
                color: root.failed ? Theme.danger : Theme.text
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: (mouse) => root.textMenu(markdownBlock, mouse)
                }
            }
        }
        DelegateChoice {
            roleValue: "attachments"
            AttachmentsBlock {
                width: blocks.width
                maxWidth: bubble.innerMax
                attachments: root.attachments
                conversationId: root.conversationId
                onMenuRequested: (kind, item, x, y) => root.requestMenu(kind, item, x, y)
            }
        }
        DelegateChoice {
            roleValue: "files"
            FilesBlock {
                width: blocks.width
                maxWidth: bubble.innerMax
                files: root.files
                onMenuRequested: (kind, item, x, y) => root.requestMenu(kind, item, x, y)
            }
        }
    }
}
