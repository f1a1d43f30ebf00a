import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// The input area under the conversation: queued messages, the running upload, attachment chips,
// the text field with per-conversation history, the file button and the send button. Files
// dropped on it (or anywhere on the conversation) are attached by ConversationDropZone. Every
// rule lives in UIStore and ChatController; this draws and forwards keys.
Item {
    id: root
    objectName: "composer"
    property int maxContentWidth: 860
    readonly property bool dropping: drop.containsDrag

    function focusInput() { input.forceActiveFocus() }

    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        width: Math.min(parent.width - 40, root.maxContentWidth)
        spacing: 8

        QueuedMessages {
            width: parent.width
            visible: count > 0
        }
        UploadProgressBar {
            width: parent.width
            visible: ChatController.uploading
        }
        // The offer to compact the context, centred above the input row.
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            active: TaskPanels !== null
            visible: active && TaskPanels.compactVisible
            sourceComponent: CompactContextControl {}
        }

        Rectangle {
            id: box
            objectName: "composerBox"
            width: parent.width
            height: boxColumn.implicitHeight + 20
            radius: 18
            color: Theme.inputBg
            border.width: root.dropping ? 2 : 1
            border.color: root.dropping ? Theme.accent : input.activeFocus ? Theme.borderStrong : Theme.border
            Behavior on border.color { ColorAnimation { duration: 120 } }

            Column {
                id: boxColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 10
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 6

                Flow {
                    id: chips
                    objectName: "attachmentChips"
                    width: parent.width
                    spacing: 6
                    visible: UIStore.attachments.count > 0
                    Repeater {
                        model: UIStore.attachments
                        delegate: AttachmentChip {
                            onRemoveRequested: UIStore.removeAttachment(name)
                        }
                    }
                }

                ScrollView {
                    id: scroller
                    width: parent.width
                    height: Math.max(32, Math.min(160, input.implicitHeight))
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                    TextArea {
                        id: input
                        objectName: "composerInput"
                        text: UIStore.inputText
                        onTextChanged: UIStore.editInputText(text)
                        placeholderText: qsTr("输入消息...（↑/↓ 切换历史输入）")
                        placeholderTextColor: Theme.textMuted
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        selectByMouse: true
                        color: Theme.text
                        selectionColor: Theme.accentSoft
                        selectedTextColor: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(14)
                        leftPadding: 4
                        rightPadding: 4
                        topPadding: 6
                        bottomPadding: 6
                        background: null

                        function onFirstLine() {
                            return positionToRectangle(cursorPosition).y <= positionToRectangle(0).y + 1
                        }
                        function onLastLine() {
                            return positionToRectangle(cursorPosition).y >= positionToRectangle(length).y - 1
                        }
                        function caretToEnd() { cursorPosition = length }

                        Keys.onPressed: (event) => {
                            const composing = input.preeditText.length > 0
                            const plain = (event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier
                                                              | Qt.AltModifier | Qt.MetaModifier)) === 0
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                if (composing || (event.modifiers & Qt.ShiftModifier)) return
                                event.accepted = true
                                root.send()
                            } else if (event.key === Qt.Key_Up && plain && !composing && input.onFirstLine()) {
                                if (ChatController.recallOlder()) { event.accepted = true; input.caretToEnd() }
                            } else if (event.key === Qt.Key_Down && plain && !composing && input.onLastLine()) {
                                if (ChatController.recallNewer()) { event.accepted = true; input.caretToEnd() }
                            } else if (event.key === Qt.Key_Escape && !composing) {
                                event.accepted = true
                                ChatController.stopTurn()
                            } else if (event.matches(StandardKey.Paste)) {
                                if (ChatController.paste()) event.accepted = true
                            }
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: 32

                    AbstractButton {
                        id: attach
                        objectName: "attachButton"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        hoverEnabled: true
                        onClicked: ChatController.pickFiles()
                        background: Rectangle { radius: 8; color: attach.hovered ? Theme.surfaceHover : "transparent" }
                        contentItem: Item {
                            ComposerGlyph {
                                id: clipGlyph
                                anchors.centerIn: parent
                                size: 19
                                path: clipGlyph.clip
                                color: attach.hovered ? Theme.text : Theme.textSecondary
                            }
                        }
                    }

                    AbstractButton {
                        id: sendButton
                        objectName: "sendButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        hoverEnabled: true
                        enabled: !ChatController.uploading
                                 && (UIStore.inputText.trim().length > 0 || UIStore.attachments.count > 0)
                        onClicked: root.send()
                        ToolTip.visible: hovered
                        ToolTip.delay: 400
                        ToolTip.text: ChatController.uploading ? qsTr("文件上传中，完成后自动发送") : qsTr("发送")
                        background: Rectangle {
                            radius: 16
                            color: !sendButton.enabled ? Theme.surfaceAlt
                                 : sendButton.down ? Theme.accentPressed
                                 : sendButton.hovered ? Theme.accentHover : Theme.accent
                        }
                        contentItem: Item {
                            ComposerGlyph {
                                anchors.centerIn: parent
                                size: 18
                                strokeWidth: 2.2
                                path: "M12 18.5V6 M6.5 11.5 12 6l5.5 5.5"
                                color: sendButton.enabled ? Theme.accentText : Theme.textMuted
                            }
                        }
                    }
                }
            }
        }
    }

    function send() {
        if (UIStore.inputText.trim().length === 0 && UIStore.attachments.count === 0) return
        ChatController.sendMessage()
    }
}
