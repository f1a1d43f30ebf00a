import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Core
import Lumova.Chat

// The context menu of a conversation row: rename, pin or unpin, delete (asks first).
Popup {
    id: menu
    property string conversationId
    property bool pinned: false
    signal renameRequested(string conversationId)

    objectName: "conversationMenu"
    padding: 6
    width: 150
    modal: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent

    background: Rectangle {
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.border
    }

    contentItem: Column {
        spacing: 2
        MenuRow {
            objectName: "menuRename"
            text: qsTr("重命名")
            iconName: "edit"
            onClicked: { menu.close(); menu.renameRequested(menu.conversationId) }
        }
        MenuRow {
            objectName: "menuPin"
            text: menu.pinned ? qsTr("取消置顶") : qsTr("置顶")
            iconName: "pin"
            onClicked: {
                menu.close()
                ConversationStore.togglePin(menu.conversationId, !menu.pinned)
            }
        }
        MenuRow {
            objectName: "menuDelete"
            text: qsTr("删除")
            iconName: "trash"
            danger: true
            onClicked: {
                const id = menu.conversationId
                menu.close()
                ConfirmDialog.confirm(qsTr("确定要删除这个对话吗？"), function (yes) {
                    if (yes) ConversationStore.deleteConversation(id)
                })
            }
        }
    }
}
