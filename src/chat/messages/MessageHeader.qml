import QtQuick
import Lumova.Chat
import Lumova.Ui

// A message's header: the sender, the time and, while the reply streams, its state. Mirrored on
// the user's side.
Row {
    id: header
    property bool mine: false
    property string name
    property string time
    property string state
    spacing: 8
    layoutDirection: mine ? Qt.RightToLeft : Qt.LeftToRight
    height: 20

    Text {
        objectName: "senderName"
        anchors.verticalCenter: parent.verticalCenter
        text: header.name
        textFormat: Text.PlainText
        color: Theme.text
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(13)
        font.weight: Font.DemiBold
    }
    Text {
        objectName: "messageTime"
        anchors.verticalCenter: parent.verticalCenter
        visible: text.length > 0
        text: header.time
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(12)
    }
    Row {
        objectName: "streamState"
        anchors.verticalCenter: parent.verticalCenter
        visible: header.state.length > 0
        spacing: 5
        Rectangle {
            id: pulse
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: Theme.accent
            SequentialAnimation on opacity {
                running: pulse.visible && header.state.length > 0
                loops: Animation.Infinite
                NumberAnimation { from: 1; to: 0.25; duration: 600; easing.type: Easing.InOutQuad }
                NumberAnimation { from: 0.25; to: 1; duration: 600; easing.type: Easing.InOutQuad }
            }
        }
        Text {
            objectName: "streamStateText"
            anchors.verticalCenter: parent.verticalCenter
            text: header.state
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
        }
    }
}
