import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// The agent's question under its message: the question, one button per option (the first marked
// "推荐" when there are several), a free-text answer and the time-out hint. Answering sends
// "user_answer" through the chat controller.
Rectangle {
    id: card
    objectName: "askCard"
    property string question
    property var options: []
    property var timeoutSec: null
    property real maxWidth: 560
    // The answer; the page wires it to ChatController.sendUserAnswer.
    signal answered(string answer)

    readonly property var shownOptions: AskCardRules.options(options || [])
    readonly property real naturalWidth: Math.min(maxWidth, 520)

    width: naturalWidth
    implicitHeight: content.implicitHeight + 28
    height: implicitHeight
    radius: 12
    color: Theme.surface
    border.width: 1
    border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.45)

    function send(answer) {
        const text = String(answer)
        if (!AskCardRules.canSend(text)) return
        card.answered(text)
    }

    Column {
        id: content
        x: 14
        y: 14
        width: card.width - 28
        spacing: 10

        Row {
            spacing: 8
            width: parent.width
            visible: AskCardRules.showsQuestion(card.question)
            Icon {
                name: "chat"
                size: 16
                color: Theme.accent
                anchors.top: parent.top
                anchors.topMargin: 2
            }
            Text {
                objectName: "askQuestion"
                width: parent.width - 24
                text: card.question
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(14)
                font.weight: Font.Medium
            }
        }

        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: card.shownOptions
                AbstractButton {
                    id: option
                    required property string modelData
                    required property int index
                    readonly property bool recommended: AskCardRules.isRecommended(index, card.shownOptions.length)
                    objectName: "askOption" + index
                    text: modelData
                    hoverEnabled: true
                    implicitHeight: 34
                    implicitWidth: Math.min(content.width, optionRow.implicitWidth + 28)
                    onClicked: card.send(modelData)
                    ToolTip.visible: recommended && hovered
                    ToolTip.text: qsTr("推荐方案")
                    ToolTip.delay: 400
                    background: Rectangle {
                        radius: 8
                        color: option.recommended
                               ? (option.hovered ? Theme.accentHover : Theme.accent)
                               : (option.hovered ? Theme.surfaceHover : Theme.surfaceAlt)
                        border.width: option.recommended ? 0 : 1
                        border.color: Theme.border
                    }
                    contentItem: Item {
                        Row {
                            id: optionRow
                            anchors.centerIn: parent
                            spacing: 6
                            Rectangle {
                                visible: option.recommended
                                anchors.verticalCenter: parent.verticalCenter
                                width: badge.implicitWidth + 10
                                height: 18
                                radius: 9
                                color: Qt.rgba(1, 1, 1, 0.22)
                                Text {
                                    id: badge
                                    anchors.centerIn: parent
                                    text: qsTr("推荐")
                                    color: Theme.accentText
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.fs(11)
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, content.width - 80)
                                text: option.text
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: option.recommended ? Theme.accentText : Theme.text
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fs(13)
                            }
                        }
                    }
                }
            }
        }

        Row {
            width: parent.width
            spacing: 8
            Rectangle {
                width: parent.width - sendButton.width - 8
                height: 36
                radius: 8
                color: Theme.inputBg
                border.width: 1
                border.color: freeText.activeFocus ? Theme.accent : Theme.border
                TextInput {
                    id: freeText
                    objectName: "askFreeText"
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    verticalAlignment: TextInput.AlignVCenter
                    clip: true
                    color: Theme.text
                    selectionColor: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    onAccepted: sendButton.clicked()
                    Text {
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: freeText.text.length === 0 && !freeText.inputMethodComposing
                        text: qsTr("选项都不合适？在这里输入你的要求…")
                        elide: Text.ElideRight
                        color: Theme.textMuted
                        font: freeText.font
                    }
                }
            }
            LmvButton {
                id: sendButton
                objectName: "askSend"
                text: qsTr("发送")
                implicitHeight: 36
                leftPadding: 14
                rightPadding: 14
                enabled: AskCardRules.canSend(freeText.text)
                onClicked: {
                    if (!AskCardRules.canSend(freeText.text)) return
                    const text = freeText.text
                    freeText.text = ""
                    card.send(text)
                }
            }
        }

        Text {
            objectName: "askHint"
            width: parent.width
            text: AskCardRules.hintText(card.timeoutSec)
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
        }
    }
}
