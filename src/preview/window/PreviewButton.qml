import QtQuick
import QtQuick.Controls.Basic

// A button of the preview window: text, or a glyph with a tooltip; "primary" fills with the accent.
AbstractButton {
    id: button
    property string glyph: ""      // a short symbol drawn instead of the text
    property string tip: ""
    property bool primary: false
    property bool checkedLook: false
    property var colors
    implicitHeight: 30
    implicitWidth: glyph.length > 0 && text.length === 0 ? 30 : label.implicitWidth + 24
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.5
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    ToolTip.delay: 400

    background: Rectangle {
        radius: 6
        color: button.primary ? (button.hovered ? button.colors.accentHover : button.colors.accent)
             : button.checkedLook ? button.colors.accentSoft
             : button.hovered ? button.colors.hover : "transparent"
        border.width: button.primary || button.glyph.length > 0 && button.text.length === 0 ? 0 : 1
        border.color: button.checkedLook ? button.colors.accent : button.colors.border
    }
    contentItem: Text {
        id: label
        text: button.glyph.length > 0 && button.text.length === 0 ? button.glyph : button.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: button.primary ? "white" : button.checkedLook ? button.colors.accent : button.colors.text
        font.pixelSize: button.glyph.length > 0 && button.text.length === 0 ? 16 : 13
    }
}
