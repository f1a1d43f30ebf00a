import QtQuick
import QtQuick.Controls.Basic
import Lumova.Chat
import Lumova.Ui

// One conversation in the sidebar list: pin mark, title, highlight when current; renames in
// place while `renaming`.
Item {
    id: row
    required property int index
    required property string conversationId
    required property string title
    required property string displayTitle
    required property bool pinned
    required property bool current
    property bool renaming: false

    signal activated()
    signal menuRequested(real x, real y)
    signal renameAccepted(string text)
    signal renameCancelled()

    objectName: "conversationRow-" + conversationId
    width: ListView.view ? ListView.view.width : 240
    height: 38

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: 1
        radius: 8
        color: row.current ? Theme.accentSoft : area.containsMouse ? Theme.surfaceAlt : "transparent"
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        enabled: !row.renaming
        cursorShape: Qt.PointingHandCursor
        onClicked: function (mouse) {
            if (mouse.button === Qt.RightButton) row.menuRequested(mouse.x, mouse.y)
            else row.activated()
        }
    }

    Row {
        visible: !row.renaming
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6
        Icon {
            visible: row.pinned
            anchors.verticalCenter: parent.verticalCenter
            name: "pin"
            size: 14
            color: row.current ? Theme.accent : Theme.textMuted
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (row.pinned ? 20 : 0)
            text: row.displayTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.current ? Theme.accent : Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
            font.weight: row.current ? Font.Medium : Font.Normal
        }
    }

    Loader {
        active: row.renaming
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        sourceComponent: Row {
            spacing: 2
            TextField {
                id: field
                objectName: "renameField"
                width: parent.width - 56
                height: 32
                anchors.verticalCenter: parent.verticalCenter
                text: row.title === qsTr("新对话") ? "" : row.title
                color: Theme.text
                selectionColor: Theme.accentSoft
                selectedTextColor: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
                leftPadding: 8
                selectByMouse: true
                background: Rectangle {
                    radius: 6
                    color: Theme.inputBg
                    border.width: 1
                    border.color: Theme.accent
                }
                Component.onCompleted: { forceActiveFocus(); selectAll() }
                onAccepted: row.renameAccepted(text)
                Keys.onEscapePressed: row.renameCancelled()
            }
            RoundIconButton {
                objectName: "renameConfirm"
                iconName: "check"
                tint: Theme.accent
                onClicked: row.renameAccepted(field.text)
            }
            RoundIconButton {
                iconName: "close"
                onClicked: row.renameCancelled()
            }
        }
    }

    component RoundIconButton: AbstractButton {
        id: button
        property string iconName
        property color tint: Theme.textSecondary
        width: 26
        height: 26
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        hoverEnabled: true
        background: Rectangle { radius: 6; color: button.hovered ? Theme.surfaceHover : "transparent" }
        contentItem: Item { Icon { anchors.centerIn: parent; name: button.iconName; size: 15; color: button.tint } }
    }
}
