import QtQuick

// The seek bar: a 6 px track filled to position ÷ duration with a 12 px knob. A click (or a drag)
// asks for the position under the pointer, only while the duration is known.
Item {
    id: bar
    objectName: "mediaSeekBar"
    property QtObject rules        // MediaPlayerState
    property real position: 0      // ms
    property real duration: 0      // ms
    property color trackColor: "#d1d5db"
    property color fillColor: "#2483f0"
    signal seekRequested(real position)

    readonly property real fraction: duration > 0 ? Math.max(0, Math.min(1, position / duration)) : 0
    implicitHeight: 16

    Rectangle {
        id: track
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 6
        radius: 3
        color: bar.trackColor
        Rectangle {
            objectName: "mediaSeekFill"
            width: track.width * bar.fraction
            height: parent.height
            radius: 3
            color: bar.fillColor
        }
    }
    Rectangle {
        objectName: "mediaSeekKnob"
        width: 12
        height: 12
        radius: 6
        x: track.width * bar.fraction - width / 2
        anchors.verticalCenter: parent.verticalCenter
        color: "#ffffff"
        border.color: bar.fillColor
        border.width: 2
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        function seekTo(x) {
            const target = bar.rules ? bar.rules.seekTarget(x, width, bar.duration) : -1
            if (target >= 0) bar.seekRequested(target)
        }
        onPressed: (mouse) => seekTo(mouse.x)
        onPositionChanged: (mouse) => { if (pressed) seekTo(mouse.x) }
    }
}
