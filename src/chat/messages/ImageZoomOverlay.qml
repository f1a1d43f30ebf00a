import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Lumova.Ui
import Lumova.Chat

// A Markdown image at large size over the whole window. A click outside the image or the close
// button closes it; a click on the image does not. The button 72 px from the right edge switches
// to full-window mode (the image may fill the window, without rounded corners) and back.
Popup {
    id: root
    objectName: "imageZoomOverlay"

    property string url
    property string alt
    property bool fullWindow: false

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    dim: false

    background: Rectangle { color: root.fullWindow ? "#000000" : Qt.rgba(0, 0, 0, 0.82) }

    contentItem: Item {
        // A click anywhere but on the image closes.
        MouseArea {
            objectName: "imageZoomBackdrop"
            anchors.fill: parent
            onClicked: root.close()
        }

        MarkdownImageItem {
            id: image
            objectName: "imageZoomImage"
            readonly property real margin: root.fullWindow ? 0 : 56
            readonly property size fitted: {
                if (implicitWidth <= 0) return Qt.size(0, 0)
                const s = Math.min(root.fullWindow ? 1e9 : 1,
                                   (parent.width - 2 * margin) / implicitWidth,
                                   (parent.height - 2 * margin) / implicitHeight)
                return Qt.size(Math.round(implicitWidth * s), Math.round(implicitHeight * s))
            }
            source: root.url
            radius: root.fullWindow ? 0 : 10
            width: fitted.width
            height: fitted.height
            anchors.centerIn: parent
            // Clicks on the image stay here.
            MouseArea { anchors.fill: parent }
        }

        Spinner {
            anchors.centerIn: parent
            visible: image.status === MarkdownImageItem.Loading
        }

        OverlayButton {
            objectName: "imageZoomFullscreen"
            anchors { top: parent.top; right: parent.right; topMargin: 16; rightMargin: 72 }
            iconName: root.fullWindow ? "minimize" : "maximize"
            tip: root.fullWindow ? qsTr("还原") : qsTr("全屏")
            onClicked: root.fullWindow = !root.fullWindow
        }
        OverlayButton {
            objectName: "imageZoomClose"
            anchors { top: parent.top; right: parent.right; topMargin: 16; rightMargin: 24 }
            iconName: "close"
            tip: qsTr("关闭")
            onClicked: root.close()
        }
    }

    component OverlayButton: AbstractButton {
        id: overlayButton
        property string iconName
        property string tip
        width: 36
        height: 36
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 400
        ToolTip.text: tip
        background: Rectangle { radius: 18; color: parent.hovered ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.12) }
        contentItem: Icon { name: overlayButton.iconName; color: "#ffffff"; size: 18 }
    }
}
