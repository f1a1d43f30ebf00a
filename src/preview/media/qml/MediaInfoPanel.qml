import QtQuick

// The information panel (ofv-media-info): one item (ofv-media-info-item) per container fact, the
// label then the value in bold.
Rectangle {
    id: panel
    objectName: "ofv-media-info"

    property var items: []
    property var colors

    implicitHeight: items.length > 0 ? flow.implicitHeight + 20 : 0
    color: colors ? colors.surface : "#ffffff"

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 1
        color: panel.colors ? panel.colors.border : "#d1d5db"
    }

    Flow {
        id: flow
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10; leftMargin: 14; rightMargin: 14 }
        spacing: 8
        Repeater {
            model: panel.items
            Rectangle {
                id: chip
                objectName: "ofv-media-info-item"
                required property var modelData
                width: Math.min(row.implicitWidth + 20, flow.width)
                height: 28
                radius: 14
                color: panel.colors ? panel.colors.mutedSurface : "#f8fafc"
                border.color: panel.colors ? panel.colors.border : "#d1d5db"
                Row {
                    id: row
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: panel.colors ? panel.colors.mutedText : "#475569"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.value
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.bold: true
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, flow.width - 80)
                        color: panel.colors ? panel.colors.text : "#111827"
                    }
                }
            }
        }
    }
}
