import QtQuick
import Lumova.Core

// Transient messages stacked at the top centre of the window.
Column {
    id: root
    spacing: 8
    anchors.top: parent.top
    anchors.topMargin: 20
    anchors.horizontalCenter: parent.horizontalCenter
    z: 1000

    Repeater {
        model: Toasts
        delegate: Rectangle {
            id: toast
            required property int toastId
            required property string kind
            required property string text
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(row.implicitWidth + 32, root.parent ? root.parent.width - 40 : 480)
            height: row.implicitHeight + 20
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            Row {
                id: row
                anchors.centerIn: parent
                spacing: 8
                width: Math.min(implicitWidth, toast.width - 32)
                Rectangle {
                    width: 18; height: 18; radius: 9
                    anchors.verticalCenter: parent.verticalCenter
                    color: toast.kind === "error" ? Theme.danger
                         : toast.kind === "success" ? Theme.success : Theme.accent
                    Text {
                        anchors.centerIn: parent
                        text: toast.kind === "error" ? "!" : toast.kind === "success" ? "✓" : "i"
                        color: "white"
                        font.pixelSize: 11
                        font.bold: true
                    }
                }
                Text {
                    text: toast.text
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(14)
                    wrapMode: Text.Wrap
                    width: Math.min(implicitWidth, (root.parent ? root.parent.width - 120 : 420))
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea { anchors.fill: parent; onClicked: Toasts.dismiss(toast.toastId) }
        }
    }
}
