import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui

// One figure of the usage tab: label, value, an optional hint on hover.
Rectangle {
    id: card
    property var data_: ({})
    implicitHeight: 78
    radius: Theme.radius
    color: data_.highlight ? Theme.accentSoft : Theme.surface
    border.color: data_.highlight ? "transparent" : Theme.border

    Column {
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8
        Row {
            spacing: 4
            Text {
                text: card.data_.label || ""
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(12)
            }
            Text {
                id: hintMark
                visible: (card.data_.hint || "").length > 0
                text: "ⓘ"
                color: Theme.textMuted
                font.pixelSize: Theme.fs(12)
                HoverHandler { id: hintHover }
                ToolTip.visible: hintHover.hovered
                ToolTip.text: card.data_.hint || ""
            }
        }
        Text {
            width: parent.width
            text: card.data_.value || ""
            elide: Text.ElideRight
            color: card.data_.highlight ? Theme.accent : Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(20)
            font.weight: Font.DemiBold
        }
    }
}
