import QtQuick
import QtQuick.Controls.Basic

// Buttons of the product: "primary", "secondary", "ghost" or "danger"; busy shows a spinner and
// disables the button.
Button {
    id: control
    property string variant: "primary"
    property bool busy: false

    enabled: !busy
    implicitHeight: Theme.controlHeight
    leftPadding: 18
    rightPadding: 18
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fs(14)
    font.weight: Font.Medium
    hoverEnabled: true

    readonly property color fillColor: {
        if (variant === "primary")
            return control.down ? Theme.accentPressed : control.hovered ? Theme.accentHover : Theme.accent
        if (variant === "danger")
            return control.hovered ? Qt.darker(Theme.danger, 1.08) : Theme.danger
        if (variant === "secondary")
            return control.hovered ? Theme.surfaceHover : Theme.surfaceAlt
        return control.hovered ? Theme.surfaceHover : "transparent"
    }
    readonly property color labelColor: (variant === "primary" || variant === "danger")
                                        ? Theme.accentText : Theme.text

    background: Rectangle {
        radius: Theme.radius
        color: control.fillColor
        opacity: control.enabled || control.busy ? 1 : 0.45
        border.width: control.variant === "secondary" ? 1 : 0
        border.color: Theme.border
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    contentItem: Item {
        implicitWidth: label.implicitWidth + (control.busy ? 24 : 0)
        implicitHeight: label.implicitHeight
        Row {
            anchors.centerIn: parent
            spacing: 8
            Spinner {
                visible: control.busy
                size: 14
                color: control.labelColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: control.text
                font: control.font
                color: control.labelColor
                opacity: control.enabled || control.busy ? 1 : 0.7
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
