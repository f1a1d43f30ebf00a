import QtQuick

// The picture's failure card (ofv-fallback): a bold title, one line and the download link.
Item {
    id: root
    objectName: "ofv-fallback"

    property var colors
    signal downloadRequested()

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
                objectName: "ofv-fallback-title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("图片预览失败")
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                color: root.colors ? root.colors.text : "#111827"
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("当前浏览器无法直接显示该图片，文件可能已损坏或编码暂不受支持。")
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: root.colors ? root.colors.mutedText : "#475569"
            }
            Text {
                objectName: "ofv-fallback-download"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("下载图片")
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.underline: true
                color: root.colors && root.colors.dark ? "#93c5fd" : "#2563eb"
                Accessible.role: Accessible.Link
                Accessible.name: text
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.downloadRequested()
                }
            }
        }
    }
}
