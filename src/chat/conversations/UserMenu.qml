import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Core
import Lumova.Chat

// The user menu above the sidebar footer: name, balance, notifications, knowledge base, works,
// settings and sign-out.
Popup {
    id: menu
    objectName: "userMenu"
    padding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent
    onOpened: SidebarState.menuOpened()

    background: Rectangle {
        radius: Theme.radius
        color: Theme.surface
        border.color: Theme.border
    }

    contentItem: Column {
        spacing: 2
        Item {
            width: parent.width
            height: 58
            Column {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    width: parent.width
                    text: SidebarState.userName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(14)
                    font.weight: Font.DemiBold
                }
                Row {
                    spacing: 0
                    Text {
                        text: qsTr("积分余额：")
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(12)
                    }
                    Text {
                        objectName: "creditsText"
                        text: SidebarState.hasCredits ? SidebarState.creditsText : "—"
                        color: SidebarState.creditsExhausted ? Theme.danger : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(12)
                        font.weight: Font.Medium
                    }
                }
            }
        }
        Separator {}
        MenuRow {
            objectName: "menuNotifications"
            text: qsTr("通知")
            iconName: "bell"
            badge: SidebarState.unreadBadge
            onClicked: { menu.close(); SidebarState.openFeature("notifications") }
        }
        MenuRow {
            text: qsTr("知识库")
            iconName: "book"
            onClicked: { menu.close(); SidebarState.openFeature("knowledge") }
        }
        MenuRow {
            text: qsTr("我的作品")
            iconName: "works"
            dot: SidebarState.worksDot
            onClicked: { menu.close(); SidebarState.openFeature("works") }
        }
        MenuRow {
            text: qsTr(" 设置")
            iconName: "gear"
            onClicked: { menu.close(); SidebarState.openFeature("settings") }
        }
        Separator {}
        MenuRow {
            objectName: "menuSignOut"
            text: qsTr("退出")
            iconName: "logout"
            onClicked: {
                menu.close()
                ConfirmDialog.confirm(qsTr("确定要退出登录吗？"), function (yes) {
                    if (yes) { AuthStore.logout(); Router.navigate("/login", true) }
                })
            }
        }
    }

    component Separator: Rectangle {
        width: parent ? parent.width : 0
        height: 9
        color: "transparent"
        Rectangle { anchors.centerIn: parent; width: parent.width - 8; height: 1; color: Theme.border }
    }
}
