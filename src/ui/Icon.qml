import QtQuick
import QtQuick.Shapes

// A line icon from IconPaths in any colour and size.
Item {
    id: root
    property string name
    property color color: Theme.textSecondary
    property real size: 18
    property real strokeWidth: 1.7

    implicitWidth: size
    implicitHeight: size
    // The software renderer tracks a shape's damage by its unscaled box, so a scrolled icon leaves
    // copies of itself behind; drawn through a layer it is an image like any other.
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
            PathSvg { path: IconPaths.paths[root.name] || "" }
        }
    }
}
