import QtQuick
import Lumova.Ui
import Lumova.Chat

// One step of the agent's work: a dot in the step's colour (red when it reports a failure), the
// step's icon and its one-line summary (already cut and redacted in C++).
Item {
    id: row
    objectName: "processEvent"

    required property string type
    required property string text
    required property string dotColor
    required property string icon
    required property bool failed

    implicitHeight: Math.max(20, label.implicitHeight)

    Rectangle {
        id: dot
        x: 2
        y: 7
        width: 7
        height: 7
        radius: 3.5
        color: row.dotColor.length > 0 ? row.dotColor : Theme.textMuted
    }
    Icon {
        id: glyph
        anchors.left: dot.right
        anchors.leftMargin: 7
        y: 2
        name: row.icon
        size: 15
        color: row.dotColor.length > 0 ? row.dotColor : Theme.textMuted
    }
    Text {
        id: label
        anchors.left: glyph.right
        anchors.leftMargin: 7
        anchors.right: parent.right
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 4
        elide: Text.ElideRight
        color: row.failed ? "#ef4444" : Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(12.5)
        lineHeight: 1.15
    }
}
