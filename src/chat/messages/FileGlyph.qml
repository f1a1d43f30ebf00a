import QtQuick
import QtQuick.Shapes
import Lumova.Chat
import Lumova.Ui

// A small line glyph for files: "file", "paperclip", "image", "video", "audio", "pdf", "archive",
// "sheet", "doc" or "code".
Item {
    id: glyph
    property string kind: "file"
    property color color: Theme.textSecondary
    property real size: 16
    implicitWidth: size
    implicitHeight: size
    // Through a layer under the software renderer: it tracks a shape's damage by its unscaled box.
    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
    layer.smooth: true

    readonly property var paths: ({
        "file": "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z M14 3v5h5 M9 13h6 M9 17h4",
        "paperclip": "M20 11.5l-8.2 8.2a5 5 0 0 1-7.1-7.1l8.5-8.5a3.3 3.3 0 0 1 4.7 4.7l-8.5 8.5a1.7 1.7 0 0 1-2.4-2.4l7.8-7.8",
        "image": "M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z M8.5 10a1.5 1.5 0 1 0 0-3 1.5 1.5 0 0 0 0 3z M21 15l-5-5L5 20",
        "video": "M4 6h11a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2z M17 10.5l5-3v9l-5-3",
        "audio": "M9 18V5l11-2v13 M9 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0z M20 16a3 3 0 1 1-6 0 3 3 0 0 1 6 0z",
        "pdf": "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z M14 3v5h5 M8.5 16.5c2-1 4.5-4.5 4-7-.4-1.6-2 .1-1 2.3.9 2 2.6 3.6 4.5 4 1 .2 1.3-.9.2-1.1-2.2-.4-5.6.8-7.7 1.8",
        "archive": "M4 4h16v4H4z M5 8v11a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V8 M10 12h4",
        "sheet": "M5 3h14a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z M3 9h18 M3 15h18 M9 3v18",
        "doc": "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z M14 3v5h5 M8.5 12h7 M8.5 15.5h7 M8.5 19h4",
        "code": "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z M14 3v5h5 M10 12.5l-2 2 2 2 M14 12.5l2 2-2 2"
    })

    Shape {
        width: 24
        height: 24
        anchors.centerIn: parent
        scale: glyph.size / 24
        antialiasing: true
        ShapePath {
            strokeColor: glyph.color
            strokeWidth: 1.7
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: glyph.paths[glyph.kind] || glyph.paths["file"] }
        }
    }
}
