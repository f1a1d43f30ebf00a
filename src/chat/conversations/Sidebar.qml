import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumova.Ui
import Lumova.Core
import Lumova.Chat

// The left column of the chat page: brand, feature buttons, "新工作任务", the conversation list
// and the user's footer with its menu.
Rectangle {
    id: sidebar
    objectName: "sidebar"
    color: Theme.surface
    clip: true

    // The row being renamed and the row whose menu is open; one at a time.
    property string renamingId: ""

    // Shown with a workspace, or when the workspace changes while shown: everything is rebuilt.
    Component.onCompleted: {
        ConversationStore.enterWorkspace()
        SidebarState.shown()
    }
    Component.onDestruction: SidebarState.hidden()
    Connections {
        target: AuthStore
        function onCurrentWorkspaceIdChanged() { ConversationStore.enterWorkspace() }
    }
    Connections {
        target: ConversationStore
        function onPinFailed(message) { Toasts.error(message) }
    }

    Rectangle {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 1
        color: Theme.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.rightMargin: 1
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 10
            Rectangle {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                radius: 8
                gradient: Gradient {
                    GradientStop { position: 0; color: "#4f5cf0" }
                    GradientStop { position: 1; color: "#7b5cf5" }
                }
                Text { anchors.centerIn: parent; text: "L"; color: "white"; font.bold: true; font.pixelSize: 15 }
            }
            Text {
                Layout.fillWidth: true
                text: "Lumova"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(17)
                font.weight: Font.DemiBold
            }
        }

        Column {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            spacing: 2
            SidebarButton {
                objectName: "workspacesButton"
                width: parent.width
                text: qsTr("工作空间")
                tip: qsTr("管理工作空间")
                iconName: "layers"
                // The settings dialog's workspace tab, over the chat page (which keeps its queue,
                // uploads and connections).
                onClicked: SidebarState.openFeature("workspaces")
            }
            SidebarButton {
                objectName: "skillsButton"
                width: parent.width
                text: qsTr("技能 · SKILLS")
                tip: qsTr("创建、导入和管理自己的技能")
                iconName: "sparkle"
                onClicked: SidebarState.openFeature("skills")
            }
            SidebarButton {
                objectName: "connectorsButton"
                width: parent.width
                text: qsTr("连接器")
                tip: qsTr("管理内容平台账号、自定义系统接入与 MCP 服务")
                iconName: "plug"
                dot: SidebarState.connectorDot
                onClicked: SidebarState.openFeature("connectors")
            }
        }

        AbstractButton {
            id: newTask
            objectName: "newTaskButton"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 12
            Layout.preferredHeight: 38
            hoverEnabled: true
            onClicked: {
                sidebar.renamingId = ""
                ConversationStore.createConversation()
                list.positionViewAtBeginning()
            }
            background: Rectangle {
                radius: Theme.radius
                color: newTask.down ? Theme.accentPressed : newTask.hovered ? Theme.accentHover : Theme.accent
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "plus"; size: 16; color: "white"; strokeWidth: 2 }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("新工作任务")
                        color: "white"
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(14)
                        font.weight: Font.Medium
                    }
                }
            }
        }

        Text {
            Layout.leftMargin: 20
            Layout.topMargin: 18
            Layout.bottomMargin: 6
            text: qsTr("最近")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
            font.weight: Font.Medium
        }

        // The list could not be loaded: say so and offer another try.
        ColumnLayout {
            objectName: "conversationListError"
            visible: ConversationStore.listError.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 8
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: qsTr("对话列表加载失败：%1").arg(ConversationStore.listError)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(12)
            }
            LinkButton {
                objectName: "conversationListRetry"
                text: qsTr("重试")
                onClicked: ConversationStore.retryLoadConversations()
            }
        }

        ListView {
            id: list
            objectName: "conversationList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: ConversationStore.conversations
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: ConversationRow {
                renaming: sidebar.renamingId === conversationId
                onActivated: {
                    sidebar.renamingId = ""
                    menu.close()
                    ConversationStore.setCurrentConversation(conversationId)
                    SidebarState.conversationPicked()
                }
                onMenuRequested: function (x, y) {
                    sidebar.renamingId = ""
                    menu.conversationId = conversationId
                    menu.pinned = pinned
                    const p = mapToItem(sidebar, x, y)
                    menu.x = Math.min(p.x, sidebar.width - menu.width - 4)
                    menu.y = p.y
                    menu.open()
                }
                onRenameAccepted: function (text) {
                    // A blank entry changes nothing.
                    if (text.trim().length > 0) ConversationStore.renameConversation(conversationId, text)
                    sidebar.renamingId = ""
                }
                onRenameCancelled: sidebar.renamingId = ""
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }

        AbstractButton {
            id: footer
            objectName: "userFooter"
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            hoverEnabled: true
            onClicked: userMenu.opened ? userMenu.close() : userMenu.open()
            background: Rectangle { color: footer.hovered ? Theme.surfaceAlt : "transparent" }
            contentItem: RowLayout {
                spacing: 10
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                Item {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: Theme.accentSoft
                        clip: true
                        Text {
                            anchors.centerIn: parent
                            visible: avatar.status !== Image.Ready
                            text: SidebarState.avatarLetter
                            textFormat: Text.PlainText
                            color: Theme.accent
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fs(14)
                            font.weight: Font.DemiBold
                        }
                        Image {
                            id: avatar
                            anchors.fill: parent
                            source: SidebarState.avatarUrl
                            sourceSize: Qt.size(64, 64)
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                    }
                    Rectangle {
                        objectName: "attentionDot"
                        visible: SidebarState.attention
                        anchors.right: parent.right
                        anchors.top: parent.top
                        width: 10
                        height: 10
                        radius: 5
                        color: Theme.danger
                        border.width: 2
                        border.color: Theme.surface
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: SidebarState.userName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(14)
                }
                UpdateBadge {}
                Icon { name: "chevron"; size: 14; color: Theme.textMuted; rotation: -90 }
            }
        }
    }

    ConversationMenu {
        id: menu
        onRenameRequested: function (id) { sidebar.renamingId = id }
    }

    UserMenu {
        id: userMenu
        x: 10
        width: sidebar.width - 20
        y: sidebar.height - footer.height - height - 6
    }
}
