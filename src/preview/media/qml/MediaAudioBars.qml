import QtQuick

// The audio display: 40 bars, 3 px wide and 3 px apart, in a 40 px tall box. While playing, bar i
// is 10 + |sin(t / 300 + i)| × 30 percent tall (t: the playback time in ms, recomputed as the
// time display updates) in the accent colour and grows and shrinks over 0.4 … 0.9 s; paused, every
// bar is 10 % tall in the border colour.
Item {
    id: bars
    objectName: "mediaAudioBars"
    property QtObject rules   // MediaPlayerState
    property bool playing: false
    property real timeMs: 0
    property color accent: "#2483f0"
    property color idleColor: "#d1d5db"

    implicitWidth: 40 * 3 + 39 * 3
    implicitHeight: 40

    Row {
        anchors.fill: parent
        spacing: 3
        Repeater {
            model: 40
            Item {
                id: slot
                required property int index
                readonly property int growMs: bars.rules ? bars.rules.barAnimationMs(index) : 400
                width: 3
                height: bars.height
                Rectangle {
                    id: bar
                    objectName: "mediaAudioBar"
                    anchors.bottom: parent.bottom
                    width: 3
                    radius: 1.5
                    height: slot.height * (bars.playing && bars.rules ? bars.rules.barHeight(slot.index, bars.timeMs) : 10) / 100
                    color: bars.playing ? bars.accent : bars.idleColor
                    transform: Scale { id: grow; origin.y: bar.height; yScale: 1 }
                }
                SequentialAnimation {
                    running: bars.playing
                    loops: Animation.Infinite
                    onRunningChanged: if (!running) grow.yScale = 1
                    NumberAnimation { target: grow; property: "yScale"; from: 0.75; to: 1.2; duration: slot.growMs; easing.type: Easing.InOutSine }
                    NumberAnimation { target: grow; property: "yScale"; from: 1.2; to: 0.75; duration: slot.growMs; easing.type: Easing.InOutSine }
                }
            }
        }
    }
}
