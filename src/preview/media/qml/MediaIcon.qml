import QtQuick
import QtQuick.Shapes

// The player's line icons, drawn on a 24 × 24 grid: play, pause, volume, muted, fullscreen,
// exit-fullscreen, share, close.
Item {
    id: root
    property string name
    property color color: "#111827"
    property real size: 18

    implicitWidth: size
    implicitHeight: size
    // The software renderer tracks a shape's damage by its unscaled box; a layer keeps it exact.
    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
    layer.smooth: true

    readonly property var strokes: ({
        "volume": "M4 9h4l5-4v14l-5-4H4z M16.5 8.5a5 5 0 0 1 0 7 M19 6a8.5 8.5 0 0 1 0 12",
        "muted": "M4 9h4l5-4v14l-5-4H4z M16 9.5l5 5 M21 9.5l-5 5",
        "fullscreen": "M4 9V4h5 M15 4h5v5 M20 15v5h-5 M9 20H4v-5",
        "exit-fullscreen": "M9 4v5H4 M20 9h-5V4 M15 20v-5h5 M4 15h5v5",
        "share": "M12 15V3 M7.5 7.5L12 3l4.5 4.5 M5 12v7a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2v-7",
        "close": "M6 6l12 12 M18 6L6 18"
    })
    readonly property var fills: ({
        "play": "M8 5.5v13a1 1 0 0 0 1.5.87l10.5-6.5a1 1 0 0 0 0-1.74L9.5 4.63A1 1 0 0 0 8 5.5z",
        "pause": "M7 5h3.5v14H7z M13.5 5H17v14h-3.5z"
    })
    readonly property bool filled: fills[name] !== undefined

    Shape {
        width: 24
        height: 24
        anchors.centerIn: parent
        scale: root.size / 24
        antialiasing: true
        ShapePath {
            strokeColor: root.filled ? "transparent" : root.color
            strokeWidth: root.filled ? 0 : 1.8
            fillColor: root.filled ? root.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: (root.filled ? root.fills[root.name] : root.strokes[root.name]) || "" }
        }
    }
}
