import QtQuick
import Lumova.Preview.Image

// One picture on its stage (ofv-image-stage) with zoom, rotation and drag-to-pan. The picture is
// drawn once; every interaction only changes its transform: translate(pan) · scale(zoom) ·
// rotate(rotation) about its centre. Reusable wherever a single picture is shown (the gallery
// creates one per shown picture with its own ImageViewState).
Item {
    id: stage
    objectName: "ofv-image-stage"

    property ImagePicture picture
    property ImageViewState view
    // "contain", "cover", "actual" or "scale-down".
    property string fit: "contain"
    // The accessible label of the picture (the file's name).
    property string label

    readonly property size shownSize: picture && view ? view.fittedSize(picture.naturalSize, Qt.size(width, height), fit)
                                                      : Qt.size(0, 0)
    readonly property bool dragging: view ? view.dragging : false

    clip: true

    PictureItem {
        id: content
        objectName: "ofv-image-content"
        picture: stage.picture
        width: stage.shownSize.width
        height: stage.shownSize.height
        x: Math.round((stage.width - width) / 2)
        y: Math.round((stage.height - height) / 2)
        Accessible.role: Accessible.Graphic
        Accessible.name: stage.label
        transform: [
            Rotation {
                origin.x: content.width / 2
                origin.y: content.height / 2
                angle: stage.view ? stage.view.rotation : 0
            },
            Scale {
                origin.x: content.width / 2
                origin.y: content.height / 2
                xScale: stage.view ? stage.view.zoom : 1
                yScale: stage.view ? stage.view.zoom : 1
            },
            Translate {
                x: stage.view ? stage.view.panX : 0
                y: stage.view ? stage.view.panY : 0
            }
        ]
    }

    MouseArea {
        id: input
        objectName: "ofv-image-input"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        enabled: stage.view !== null
        cursorShape: stage.dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        onPressed: mouse => stage.view.pressPointer(0, mouse.x, mouse.y, mouse.button)
        onPositionChanged: mouse => stage.view.movePointer(0, mouse.x, mouse.y)
        onReleased: stage.view.releasePointer(0)
        onCanceled: stage.view.endDrag()
        onExited: if (!pressed) stage.view.pointerLeft(0, 0)
        // Ctrl/Cmd + wheel zooms; the wheel alone does nothing and scrolls nothing.
        onWheel: wheel => {
            stage.view.wheel(wheel.angleDelta.y, wheel.modifiers)
            wheel.accepted = true
        }
    }

    Connections {
        target: stage.Window.window
        ignoreUnknownSignals: true
        function onActiveChanged() {
            if (stage.view && stage.Window.window && !stage.Window.window.active) stage.view.endDrag()
        }
    }
}
