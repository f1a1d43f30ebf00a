import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The engine's toolbar (ofv-toolbar): built-in controls and caller actions from the toolbar
// model, or the caller's own drawing when the toolbar record has a render component.
Rectangle {
    id: bar
    objectName: "ofv-toolbar"
    required property var toolbar   // PreviewToolbar
    required property var palette   // Palette

    implicitHeight: 48
    color: palette.surface
    Accessible.role: Accessible.ToolBar
    Accessible.name: "File preview toolbar"

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: bar.palette.border
    }

    Loader {
        id: custom
        anchors.fill: parent
        active: bar.toolbar.customDrawn
        sourceComponent: bar.toolbar.renderComponent
        onLoaded: if (item && item.hasOwnProperty("context")) item.context = bar.toolbar
    }

    RowLayout {
        visible: !bar.toolbar.customDrawn
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        Repeater {
            model: bar.toolbar.controls
            delegate: Loader {
                id: slot
                required property var modelData
                readonly property int revision: bar.toolbar.revision
                visible: !(revision >= 0 && bar.toolbar.isControlHidden(modelData.id))
                Layout.fillWidth: modelData.kind === "search"
                Layout.alignment: Qt.AlignVCenter
                sourceComponent: modelData.kind === "queue" ? queueComponent
                               : modelData.kind === "search" ? searchComponent : buttonComponent
                onLoaded: item.control = modelData
            }
        }
    }

    Component {
        id: buttonComponent
        AbstractButton {
            id: button
            property var control: ({})
            objectName: "ofv-toolbar-" + (control.id || "")
            readonly property bool isZoomReset: control.id === "zoom-reset"
            enabled: bar.toolbar.revision >= 0 && bar.toolbar.isControlEnabled(control.id || "")
            implicitHeight: 32
            implicitWidth: Math.max(32, row.implicitWidth + 20)
            hoverEnabled: true
            Accessible.name: control.title || ""
            ToolTip.visible: hovered && (control.title || "").length > 0
            ToolTip.text: control.title || ""
            ToolTip.delay: 600
            onClicked: bar.toolbar.trigger(control.id)
            background: Rectangle {
                radius: 6
                color: button.down ? bar.palette.border
                     : button.hovered && button.enabled ? bar.palette.buttonHover : "transparent"
                border.color: bar.palette.border
                border.width: 1
            }
            contentItem: Item {
                Row {
                    id: row
                    anchors.centerIn: parent
                    spacing: 6
                    Image {
                        objectName: "ofv-toolbar-icon"
                        visible: (button.control.icon || "").length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16; height: 16
                        sourceSize: Qt.size(16, 16)
                        Accessible.ignored: true
                        source: {
                            const icon = button.control.icon || ""
                            if (icon.length === 0) return ""
                            return icon.charAt(0) === "<" ? "data:image/svg+xml;utf8," + encodeURIComponent(icon) : icon
                        }
                    }
                    Text {
                        objectName: "ofv-toolbar-label"
                        anchors.verticalCenter: parent.verticalCenter
                        text: button.isZoomReset && bar.toolbar.hasZoom ? bar.toolbar.zoomLabel
                                                                         : (button.control.label || "")
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: bar.palette.text
                        opacity: button.enabled ? 1 : 0.4
                    }
                }
            }
        }
    }

    Component {
        id: queueComponent
        Text {
            property var control: ({})
            objectName: "ofv-toolbar-queue"
            text: bar.toolbar.queueText
            color: bar.palette.mutedText
            font.pixelSize: 13
            leftPadding: 4
            rightPadding: 4
            Accessible.name: control.title || ""
        }
    }

    Component {
        id: searchComponent
        RowLayout {
            id: searchBlock
            objectName: "ofv-toolbar-search"
            property var control: ({})
            spacing: 8
            Item { Layout.fillWidth: true }
            TextField {
                id: field
                objectName: "ofv-toolbar-search-field"
                Layout.preferredWidth: 220
                implicitHeight: 32
                placeholderText: searchBlock.control.label || ""
                placeholderTextColor: bar.palette.mutedText
                color: bar.palette.text
                font.pixelSize: 13
                leftPadding: 10
                selectByMouse: true
                Accessible.name: searchBlock.control.title || ""
                background: Rectangle {
                    radius: 6
                    color: bar.palette.mutedSurface
                    border.color: field.activeFocus ? "#60a5fa" : bar.palette.border
                }
                // Search as the user types, a moment after the last key.
                onTextEdited: debounce.restart()
                onAccepted: { debounce.stop(); bar.toolbar.search(text) }
                Timer {
                    id: debounce
                    interval: 180
                    onTriggered: bar.toolbar.search(field.text)
                }
                Connections {
                    target: bar.toolbar
                    function onSearchChanged() {
                        if (bar.toolbar.searchText !== field.text && bar.toolbar.searchText === "") field.clear()
                    }
                }
            }
            Text {
                objectName: "ofv-toolbar-search-count"
                visible: bar.toolbar.searchCount >= 0
                text: bar.toolbar.searchCount
                color: bar.palette.mutedText
                font.pixelSize: 13
                Layout.minimumWidth: 16
            }
        }
    }
}
