import QtQuick
import Lumova.Preview.Image

// The image renderer's viewer block (ofv-image-viewer): the inline control row when the engine
// has no toolbar, the stage with the picture (or the failure card), and the information panel,
// hidden until asked for or until the picture failed.
Rectangle {
    id: root
    objectName: "ofv-image-viewer"

    property QtObject preview   // ImageInstance
    property var colors

    readonly property bool available: preview ? preview.available : false
    readonly property var view: preview ? preview.view : null

    color: colors ? colors.background : "#f3f4f6"

    Rectangle {
        id: controls
        objectName: "ofv-image-controls"
        visible: root.preview && !root.preview.hasToolbar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: visible ? 44 : 0
        color: root.colors ? root.colors.surface : "#ffffff"
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 1
            color: root.colors ? root.colors.border : "#d1d5db"
        }
        Row {
            anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
            spacing: 6
            ImageControlButton {
                objectName: "ofv-image-zoom-out"
                text: "-"
                tip: "Zoom out"
                colors: root.colors
                enabled: root.available
                onClicked: root.view.command("zoom-out")
            }
            ImageControlButton {
                objectName: "ofv-image-zoom-in"
                text: "+"
                tip: "Zoom in"
                colors: root.colors
                enabled: root.available
                onClicked: root.view.command("zoom-in")
            }
            ImageControlButton {
                objectName: "ofv-image-rotate"
                text: "Rotate"
                tip: "Rotate image"
                colors: root.colors
                enabled: root.available
                onClicked: root.view.command("rotate-right")
            }
            ImageControlButton {
                objectName: "ofv-image-reset"
                text: "Reset"
                tip: "Reset image view"
                colors: root.colors
                enabled: root.available
                onClicked: root.view.command("zoom-reset")
            }
            Text {
                objectName: "ofv-image-zoom"
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 6
                text: root.available && root.view ? root.view.zoomText : ""
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: root.colors ? root.colors.mutedText : "#475569"
            }
        }
    }

    Item {
        id: stageArea
        anchors { left: parent.left; right: parent.right; top: controls.bottom; bottom: info.visible ? info.top : parent.bottom }

        ImageView {
            id: stage
            anchors.fill: parent
            visible: root.available
            picture: root.preview ? root.preview.picture : null
            view: root.view
            fit: root.preview ? root.preview.fit : "contain"
            label: root.preview ? root.preview.fileName : ""
        }

        ImageFailureCard {
            anchors.fill: parent
            visible: !root.available
            colors: root.colors
            onDownloadRequested: root.preview.requestDownload()
        }

        // Shows or hides the information panel.
        ImageControlButton {
            objectName: "ofv-image-info-toggle"
            anchors { right: parent.right; top: parent.top; margins: 10 }
            visible: root.available
            implicitWidth: 30
            text: "i"
            tip: root.preview && root.preview.infoVisible ? qsTr("隐藏图片信息") : qsTr("图片信息")
            colors: root.colors
            readonly property bool shown: root.preview ? root.preview.infoVisible : false
            onClicked: root.preview.toggleInfo()
            background: Rectangle {
                radius: 15
                color: parent.shown ? (root.colors ? root.colors.buttonHover : "#eef2f7")
                                      : (root.colors ? root.colors.surface : "#ffffff")
                opacity: parent.hovered || parent.shown ? 1 : 0.85
                border.width: 1
                border.color: root.colors ? root.colors.border : "#d1d5db"
            }
        }
    }

    ImageInfoPanel {
        id: info
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        visible: root.preview ? root.preview.infoVisible : false
        items: root.preview ? root.preview.infoItems : []
        colors: root.colors
    }
}
