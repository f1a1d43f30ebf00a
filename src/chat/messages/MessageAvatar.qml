import QtQuick
import Lumova.Chat
import Lumova.Ui

// The round avatar beside a message: the product mark for the assistant; for the user the
// picture, else the letter.
Rectangle {
    id: avatar
    property int size: 32
    property bool assistant: false
    property string letter
    property string source
    width: size
    height: size
    radius: assistant ? 9 : size / 2
    clip: true
    color: Theme.accentSoft

    // The product mark: the brand gradient.
    Rectangle {
        anchors.fill: parent
        visible: avatar.assistant
        radius: avatar.radius
        gradient: Gradient {
            GradientStop { position: 0; color: "#4f5cf0" }
            GradientStop { position: 1; color: "#7b5cf5" }
        }
    }
    Text {
        anchors.centerIn: parent
        visible: avatar.assistant || picture.status !== Image.Ready
        text: avatar.assistant ? "L" : avatar.letter
        textFormat: Text.PlainText
        color: avatar.assistant ? "white" : Theme.accent
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(avatar.assistant ? 15 : 14)
        font.weight: avatar.assistant ? Font.Bold : Font.DemiBold
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: !avatar.assistant && status === Image.Ready
        source: avatar.assistant ? "" : avatar.source
        sourceSize: Qt.size(64, 64)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
}
