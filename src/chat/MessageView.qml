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

    property string userName
    property string userAvatar

    readonly property bool mine: role === "user"
    readonly property int attachmentCount: attachments ? attachments.length : 0
    readonly property int fileCount: files ? files.length : 0
    readonly property int eventCount: events ? events.length : 0
    readonly property bool hasContent: content.length > 0
    readonly property bool failed: status === "error"
    // Kinds of the bubble's blocks: a string, so that the block column is rebuilt only when the
    // set of kinds changes, never on a streamed delta.
    readonly property string blockKinds: MessageFormat.blockKinds(attachmentCount > 0, hasContent, fileCount > 0)
    readonly property bool thinking: MessageFormat.isThinking(isStreaming, hasContent, eventCount > 0,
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

        // Streaming with nothing to show yet.
        Rectangle {
            objectName: "thinkingBubble"
            visible: root.thinking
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
                                running: root.thinking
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
    }

    DelegateChooser {
        id: chooser
        role: "modelData"
        DelegateChoice {
            roleValue: "text"
            TextBlock {
                width: blocks.width
                maxWidth: bubble.innerMax
                text: root.content
                streaming: root.isStreaming
                color: root.failed ? Theme.danger : Theme.text
            }
        }
        DelegateChoice {
            roleValue: "markdown"
            MarkdownView {
                width: blocks.width
                maxWidth: bubble.innerMax
                text: root.content
                streaming: root.isStreaming
                color: root.failed ? Theme.danger : Theme.text
            }
        }
        DelegateChoice {
            roleValue: "attachments"
            AttachmentsBlock {
                width: blocks.width
                maxWidth: bubble.innerMax
                attachments: root.attachments
            }
        }
        DelegateChoice {
            roleValue: "files"
            FilesBlock {
                width: blocks.width
                maxWidth: bubble.innerMax
                files: root.files
            }
        }
    }
}
