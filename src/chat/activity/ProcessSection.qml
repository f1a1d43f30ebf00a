import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumova.Ui
import Lumova.Chat

// The agent's work inside a streaming reply: a header with the running state, the running tool's
// time and the number of steps; a click opens the body with the reasoning (as Markdown, internal
// details hidden) and one row per process event. Collapsed at first; the body is built only
// while open.
Rectangle {
    id: root
    objectName: "processSection"

    property string thinking
    property var events: []
    property string toolName
    property double elapsedSec: 0
    property double limitSec: 0
    property bool expanded: false

    readonly property string timingText: ActivityFormat.processTimingText(toolName, elapsedSec, limitSec)
    readonly property string stepsText: ActivityFormat.processStepsText(eventModel.count)

    implicitHeight: column.implicitHeight
    height: implicitHeight
    radius: 12
    color: Theme.surfaceAlt
    border.width: 1
    border.color: Theme.border
    clip: true

    ProcessEventModel {
        id: eventModel
        events: root.events ? root.events : []
    }

    Column {
        id: column
        width: parent.width

        AbstractButton {
            id: header
            objectName: "processHeader"
            width: parent.width
            height: 36
            hoverEnabled: true
            onClicked: root.expanded = !root.expanded
            background: Rectangle {
                radius: root.radius
                color: header.hovered ? Theme.surfaceHover : "transparent"
            }
            contentItem: RowLayout {
                spacing: 6
                Item { Layout.preferredWidth: 4 }
                Spinner { size: 13; Layout.alignment: Qt.AlignVCenter }
                Text {
                    objectName: "processStatus"
                    text: ActivityFormat.processStatusText(root.elapsedSec)
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    font.weight: Font.Medium
                }
                Text {
                    objectName: "processTiming"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: root.timingText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: "#f59e0b"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                }
                Text {
                    objectName: "processSteps"
                    visible: text.length > 0
                    text: root.stepsText
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                }
                Item { Layout.fillWidth: true }
                Icon {
                    name: "chevron"
                    size: 15
                    color: Theme.textMuted
                    rotation: root.expanded ? 90 : 0
                    Behavior on rotation { NumberAnimation { duration: 120 } }
                }
                Item { Layout.preferredWidth: 4 }
            }
        }

        Loader {
            id: body
            objectName: "processBody"
            width: parent.width
            active: root.expanded
            visible: active
            sourceComponent: Column {
                width: body.width
                topPadding: 2
                bottomPadding: 10
                leftPadding: 12
                rightPadding: 12
                spacing: 6

                Rectangle {
                    width: parent.width - 24
                    height: 1
                    color: Theme.border
                }
                MarkdownView {
                    objectName: "processReasoning"
                    visible: root.thinking.trim().length > 0
                    width: parent.width - 24
                    maxWidth: width
                    text: visible ? ActivityFormat.redactDisplayText(root.thinking) : ""
                    streaming: true
                    color: Theme.textSecondary
                }
                Repeater {
                    model: eventModel
                    delegate: ProcessEventRow { width: body.width - 24 }
                }
            }
        }
    }
}
