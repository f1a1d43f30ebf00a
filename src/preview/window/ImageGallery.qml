import QtQuick
import QtQuick.Controls.Basic
import Lumova.Preview.Window

// The pictures of one message: a dark stage with the current picture fitted in it, zoom and
// rotation, previous/next and the counter. Keys: ← → + = - r R 0.
Rectangle {
    id: gallery
    objectName: "imageGallery"
    property var items: []
    property int startIndex: 0
    readonly property alias groupState: group
    readonly property string currentSrc: group.currentSrc
    readonly property string currentName: group.currentName

    color: Qt.rgba(0, 0, 0, 0.9)
    focus: true

    ImageGroupState {
        id: group
        items: gallery.items
        index: gallery.startIndex
    }
    Keys.onPressed: (event) => { event.accepted = group.key(event.key, event.text) }

    Item {
        id: stage
        anchors.fill: parent
        anchors.bottomMargin: 52
        clip: true
        Image {
            id: picture
            objectName: "galleryImage"
            anchors.centerIn: parent
            width: stage.width - 32
            height: stage.height - 32
            source: group.currentSrc
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            autoTransform: true
            smooth: true
            mipmap: true
            // Decoded no larger than the screen needs at the highest zoom.
            sourceSize.width: Math.min(8192, Math.max(1, width * 2))
            sourceSize.height: Math.min(8192, Math.max(1, height * 2))
            scale: group.zoom
            rotation: group.rotation
            Behavior on scale { NumberAnimation { duration: 150 } }
            Behavior on rotation { RotationAnimation { duration: 150; direction: RotationAnimation.Clockwise } }
        }
        BusyIndicator {
            anchors.centerIn: parent
            running: picture.status === Image.Loading
            visible: running
        }
        Text {
            anchors.centerIn: parent
            visible: picture.status === Image.Error
            text: qsTr("图片加载失败")
            color: "#d0d4dc"
            font.pixelSize: 14
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: (wheel) => group.wheel(wheel.angleDelta.y)
        }
    }

    GalleryButton {
        objectName: "galleryPrevious"
        visible: group.count > 1
        enabled: group.index > 0
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: stage.verticalCenter
        text: "‹"
        tip: qsTr("上一张（←）")
        big: true
        onClicked: group.previous()
    }
    GalleryButton {
        objectName: "galleryNext"
        visible: group.count > 1
        enabled: group.index < group.count - 1
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: stage.verticalCenter
        text: "›"
        tip: qsTr("下一张（→）")
        big: true
        onClicked: group.next()
    }

    Row {
        id: toolbar
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        spacing: 6
        GalleryButton { objectName: "galleryZoomIn"; text: "+"; tip: qsTr("放大（+）"); onClicked: group.zoomBy(0.25) }
        GalleryButton { objectName: "galleryZoomOut"; text: "−"; tip: qsTr("缩小（-）"); onClicked: group.zoomBy(-0.25) }
        GalleryButton {
            objectName: "galleryZoomText"
            text: group.zoomText
            tip: qsTr("还原（0）")
            wide: true
            onClicked: group.reset()
        }
        GalleryButton { objectName: "galleryRotate"; text: "⟳"; tip: qsTr("旋转（R）"); onClicked: group.rotate() }
        Text {
            objectName: "galleryCounter"
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 10
            text: group.counterText
            color: "#e6e8ee"
            font.pixelSize: 13
        }
    }

    component GalleryButton: AbstractButton {
        id: b
        property string tip
        property bool big: false
        property bool wide: false
        implicitWidth: big ? 44 : wide ? 64 : 32
        implicitHeight: big ? 44 : 32
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        opacity: enabled ? 1 : 0.35
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
        ToolTip.delay: 400
        background: Rectangle {
            radius: b.big ? 22 : 6
            color: b.hovered ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.12)
        }
        contentItem: Text {
            text: b.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: "white"
            font.pixelSize: b.big ? 26 : b.wide ? 12 : 17
        }
    }
}
