import QtQuick

// A text link inside the UI (switching faces, small actions).
Text {
    id: root
    signal clicked()
    color: area.containsMouse ? Theme.accentHover : Theme.accent
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fs(13)
    font.underline: area.containsMouse
    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: -4
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
