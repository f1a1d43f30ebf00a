import QtQuick
import QtQuick.Shapes
import Lumova.Chat
import Lumova.Ui

// A line glyph of the composer drawn on a 24 × 24 grid from an SVG path.
Item {
    id: root
    property string path
    property color color: Theme.textSecondary
    property real size: 18
    property real strokeWidth: 1.8

    implicitWidth: size
    implicitHeight: size
    // Through a layer under the software renderer: it tracks a shape's damage by its unscaled box.
    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
    layer.smooth: true

    Shape {
        width: 24
        height: 24
        anchors.centerIn: parent
        scale: root.size / 24
        antialiasing: true
        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.path }
        }
    }

    readonly property string clip: "M20.5 11.2l-8.3 8.3a5.2 5.2 0 0 1-7.4-7.4l8.6-8.6a3.5 3.5 0 0 1 4.9 4.9l-8.6 8.6a1.7 1.7 0 0 1-2.5-2.5l7.9-7.9"
}
