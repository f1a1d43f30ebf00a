import QtQuick
import Lumova.Ui
import Lumova.Settings.Dialog

// The result of an update check or install: a centred card; a click outside closes it.
Rectangle {
    id: root
    objectName: "updateResultDialog"
    visible: AboutController.resultKind !== ""
    color: Theme.overlay

    MouseArea { anchors.fill: parent; onClicked: AboutController.closeResult() }
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(360, root.width - 40)
        height: content.implicitHeight + 48
        radius: Theme.radiusLarge
        color: Theme.surface
        border.color: Theme.border
        MouseArea { anchors.fill: parent }
        Column {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 14
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                radius: 10
                gradient: Gradient {
                    GradientStop { position: 0; color: "#4f5cf0" }
                    GradientStop { position: 1; color: "#7b5cf5" }
                }
                Text { anchors.centerIn: parent; text: "L"; color: "white"; font.bold: true; font.pixelSize: 24 }
            }
            Text {
                objectName: "updateResultTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: AboutController.resultTitle
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(16)
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "updateResultText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: AboutController.resultText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
                lineHeight: 1.3
            }
            LmvButton {
                objectName: "updateResultOk"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("确定")
                onClicked: AboutController.closeResult()
            }
        }
    }
}
