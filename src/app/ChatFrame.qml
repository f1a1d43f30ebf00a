import QtQuick
import QtQuick.Layouts
import Lumova.Ui
import Lumova.Core

// The chat route's frame: sidebar with the workspace and the user, and the main area. The
// conversation list and the conversation itself live in their own modules.
Rectangle {
    id: root
    objectName: "chatPage"
    color: Theme.bg

    readonly property bool wide: width >= 768
    readonly property var workspace: {
        const list = AuthStore.workspaces
        for (let i = 0; i < list.length; ++i)
            if (list[i].id === AuthStore.currentWorkspaceId) return list[i]
        return null
    }

    Rectangle {
        id: sidebar
        objectName: "sidebar"
        visible: root.wide
        width: visible ? 260 : 0
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: Theme.surface
        Rectangle {
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            width: 1
            color: Theme.border
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 12
            RowLayout {
                spacing: 10
                Rectangle {
                    Layout.preferredWidth: 30; Layout.preferredHeight: 30; radius: 9
                    gradient: Gradient {
                        GradientStop { position: 0; color: Theme.brandStart }
                        GradientStop { position: 1; color: Theme.brandEnd }
                    }
                    Text { anchors.centerIn: parent; text: "L"; color: "white"; font.bold: true; font.pixelSize: 16 }
                }
                Text {
                    text: "Lumova"
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(17)
                    font.weight: Font.DemiBold
                }
            }
            Rectangle {
                objectName: "workspaceBadge"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                radius: Theme.radius
                color: Theme.surfaceAlt
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    Text {
                        text: root.workspace && root.workspace.icon ? root.workspace.icon : "🗂"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fs(16)
                    }
                    Text {
                        Layout.fillWidth: true
                        text: root.workspace ? root.workspace.name : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(14)
                    }
                    LinkButton {
                        objectName: "switchWorkspace"
                        text: qsTr("切换")
                        onClicked: Router.navigate("/workspace")
                    }
                }
            }
            Item { Layout.fillHeight: true; Layout.fillWidth: true }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    Layout.preferredWidth: 32; Layout.preferredHeight: 32; radius: 16
                    color: Theme.accentSoft
                    Text {
                        anchors.centerIn: parent
                        text: (AuthStore.user.name || "U").charAt(0)
                        textFormat: Text.PlainText
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(14)
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: AuthStore.user.name || qsTr("用户")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(14)
                }
                LinkButton {
                    objectName: "signOutLink"
                    text: qsTr("退出")
                    onClicked: ConfirmDialog.confirm(qsTr("确定要退出登录吗？"), function (yes) {
                        if (yes) { AuthStore.logout(); Router.navigate("/login", true) }
                    })
                }
            }
        }
    }

    Item {
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        Column {
            anchors.centerIn: parent
            spacing: 10
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56; height: 56; radius: 16
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.brandStart }
                    GradientStop { position: 1; color: Theme.brandEnd }
                }
                Text { anchors.centerIn: parent; text: "L"; color: "white"; font.bold: true; font.pixelSize: 28 }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.workspace ? root.workspace.name : ""
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(15)
            }
        }
    }
}
