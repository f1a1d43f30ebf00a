import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Header of the code view (ofv-code-header): the file name, the "key · lines · size" line, the
// structure summary, and the Wrap / Copy / Download actions with their status.
Rectangle {
    id: root
    objectName: "ofv-code-header"
    property QtObject preview
    property var colors
    signal downloadClicked()

    readonly property color textColor: colors ? colors.text : "#111827"
    readonly property color mutedColor: colors ? colors.mutedText : "#475569"

    implicitHeight: layout.implicitHeight + 20
    radius: 10
    color: colors ? colors.surface : "#ffffff"
    border.color: colors ? colors.border : "#d1d5db"

    RowLayout {
        id: layout
        anchors { fill: parent; leftMargin: 14; rightMargin: 10; topMargin: 10; bottomMargin: 10 }
        spacing: 12

        Column {
            objectName: "ofv-code-title"
            Layout.fillWidth: true
            spacing: 3
            Text {
                width: parent.width
                text: root.preview ? root.preview.fileName : ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 14
                font.bold: true
                color: root.textColor
            }
            Text {
                width: parent.width
                text: root.preview ? root.preview.headerLine : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: root.mutedColor
            }
            Flow {
                objectName: "ofv-text-structure"
                width: parent.width
                spacing: 6
                visible: root.preview && root.preview.summary.length > 0
                topPadding: 3
                Repeater {
                    model: root.preview ? root.preview.summary : []
                    Rectangle {
                        required property var modelData
                        height: chip.implicitHeight + 6
                        width: chip.implicitWidth + 14
                        radius: height / 2
                        color: root.colors ? root.colors.mutedSurface : "#f8fafc"
                        border.color: root.colors ? root.colors.border : "#d1d5db"
                        Text {
                            id: chip
                            anchors.centerIn: parent
                            textFormat: Text.StyledText
                            text: modelData.label.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "  <b>"
                                  + modelData.value.replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</b>"
                            font.pixelSize: 11
                            color: root.textColor
                        }
                    }
                }
            }
        }

        Row {
            objectName: "ofv-code-actions"
            Layout.alignment: Qt.AlignVCenter
            spacing: 6
            Text {
                objectName: "ofv-code-status"
                anchors.verticalCenter: parent.verticalCenter
                rightPadding: 4
                text: root.preview ? root.preview.status : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: root.mutedColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Repeater {
                model: [
                    { id: "wrap", label: "Wrap" },
                    { id: "copy", label: "Copy" },
                    { id: "download", label: "Download" }
                ]
                Button {
                    id: action
                    required property var modelData
                    objectName: "ofv-code-action-" + modelData.id
                    text: modelData.label
                    checkable: modelData.id === "wrap"
                    checked: modelData.id === "wrap" && root.preview && root.preview.wrapped
                    enabled: modelData.id !== "copy" || !(root.preview && root.preview.copying)
                    Accessible.checked: checked
                    font.pixelSize: 12
                    onClicked: {
                        if (modelData.id === "wrap") root.preview.toggleWrap()
                        else if (modelData.id === "copy") root.preview.copy()
                        else root.downloadClicked()
                    }
                    contentItem: Text {
                        text: action.text
                        font: action.font
                        color: action.checked ? "#ffffff" : root.textColor
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        implicitWidth: 64
                        implicitHeight: 28
                        radius: 6
                        color: action.checked ? "#3b82f6"
                               : action.hovered ? (root.colors ? root.colors.buttonHover : "#eef2f7")
                               : (root.colors ? root.colors.mutedSurface : "#f8fafc")
                        border.color: action.checked ? "#3b82f6" : (root.colors ? root.colors.border : "#d1d5db")
                    }
                }
            }
        }
    }
}
