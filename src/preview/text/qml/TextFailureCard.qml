import QtQuick
import QtQuick.Controls.Basic

// The text failure card (ofv-fallback): a bold title, one line and, for remote files, a link to
// the source file.
Item {
    id: root
    objectName: "ofv-fallback"
    property string title
    property string line
    property string linkText
    property var colors
    signal openRequested()

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 440)
        height: column.implicitHeight + 48
        radius: 12
        color: root.colors ? root.colors.surface : "#ffffff"
        border.color: root.colors ? root.colors.border : "#d1d5db"
        Column {
            id: column
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
            spacing: 12
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                color: root.colors ? root.colors.text : "#111827"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.line
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: root.colors ? root.colors.mutedText : "#475569"
            }
            Text {
                visible: root.linkText.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.linkText
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.underline: true
                color: "#2563eb"
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.openRequested()
                }
            }
        }
    }
}
