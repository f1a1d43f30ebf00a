import QtQuick
import Lumova.Ui

// A titled group of rows on a card.
Column {
    id: root
    property string title
    property string iconName
    default property alias rows: card.data
    spacing: 10

    Row {
        spacing: 8
        Icon { anchors.verticalCenter: parent.verticalCenter; name: root.iconName; size: 17; color: Theme.accent }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(15)
            font.weight: Font.DemiBold
        }
    }
    Rectangle {
        width: root.width
        height: card.implicitHeight
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.border
        Column {
            id: card
            width: parent.width
        }
    }
}
