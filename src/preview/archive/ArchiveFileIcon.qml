import QtQuick
import QtQuick.Shapes
import Lumova.Ui

// A file's icon by kind ("image", "word", "excel", "powerpoint", "pdf", "audio", "video",
// "markdown", "json", "html", "text", "file", "archive"): a page with a folded corner in the
// kind's colour and the kind's mark inside.
Item {
    id: root
    property string kind: "file"
    property real size: 18

    implicitWidth: size
    implicitHeight: size
    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software
    layer.smooth: true

    readonly property color tint: ({
        image: "#16a34a", word: "#2563eb", excel: "#15803d", powerpoint: "#ea580c", pdf: "#dc2626",
        audio: "#9333ea", video: "#db2777", markdown: "#0f766e", json: "#ca8a04", html: "#e44d26",
        text: "#64748b", archive: "#b45309"
    })[kind] || Theme.textMuted
    readonly property string mark: ({
        image: "M8 16 L11 12.5 L13 14.5 L15 12 L17 16 Z", word: "M8 11 L9.5 17 L12 12.5 L14.5 17 L16 11",
        excel: "M8.5 11 L15.5 17 M15.5 11 L8.5 17", powerpoint: "M9.5 17 V11 H13 A2 2 0 0 1 13 15 H9.5",
        pdf: "M8 16 C10 12 11 10 12 10 C13 10 13 13 16 16", audio: "M10 16.5 V11.5 L15 10.5 V15.5",
        video: "M10 11 L15 14 L10 17 Z", markdown: "M8 16.5 V11.5 L10 14 L12 11.5 V16.5 M14.5 11.5 V16.5 M13 15 L14.5 16.5 L16 15",
        json: "M10.5 11 C9 11 9.5 14 8.5 14 C9.5 14 9 17 10.5 17 M13.5 11 C15 11 14.5 14 15.5 14 C14.5 14 15 17 13.5 17",
        html: "M10 11.5 L8 14 L10 16.5 M14 11.5 L16 14 L14 16.5", text: "M8.5 11.5 H15.5 M8.5 14 H15.5 M8.5 16.5 H13",
        archive: "M12 5 V7 M12 8 V10 M12 11 V13 M10.5 14 H13.5 V17 H10.5 Z", file: ""
    })[kind] || ""

    Shape {
        width: 24
        height: 24
        anchors.centerIn: parent
        scale: root.size / 24
        antialiasing: true
        ShapePath {
            strokeColor: root.tint
            strokeWidth: 1.6
            fillColor: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.12)
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: "M6 2.5 H14.5 L19 7 V21.5 H6 Z" }
        }
        ShapePath {
            strokeColor: root.tint
            strokeWidth: 1.6
            fillColor: "transparent"
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: "M14.5 2.5 V7 H19" }
        }
        ShapePath {
            strokeColor: root.tint
            strokeWidth: 1.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.mark }
        }
    }
}
