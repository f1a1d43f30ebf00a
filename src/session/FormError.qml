import QtQuick
import Lumova.Ui
import Lumova.Session

// The error line under a form.
Rectangle {
    objectName: "formError"
    visible: SignInController.errorText.length > 0
    implicitHeight: visible ? message.implicitHeight + 16 : 0
    radius: Theme.radiusSmall
    color: Theme.dangerSoft
    Text {
        id: message
        anchors.fill: parent
        anchors.margins: 8
        anchors.leftMargin: 12
        text: SignInController.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.danger
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(13)
        verticalAlignment: Text.AlignVCenter
    }
}
