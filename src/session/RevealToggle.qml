import QtQuick
import Lumova.Ui

// Shows or hides a password field's text.
Text {
    property bool shown: false
    text: shown ? qsTr("隐藏") : qsTr("显示")
    color: area.containsMouse ? Theme.text : Theme.textMuted
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fs(12)
    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: -6
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: parent.shown = !parent.shown
    }
}
