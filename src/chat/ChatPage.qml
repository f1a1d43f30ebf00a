import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Core
import Lumova.Chat

// The chat route: the sidebar, and the main column with the top bar and the conversation.
Rectangle {
    id: page
    objectName: "chatPage"
    color: Theme.bg

    onWidthChanged: SidebarState.setWindowWidth(width)
    Component.onCompleted: SidebarState.setWindowWidth(width)

    // The window gaining focus refreshes the unread count.
    Connections {
        target: page.Window.window
        function onActiveChanged() { if (page.Window.window.active) SidebarState.windowActivated() }
    }

    Sidebar {
        id: sidebar
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        // In a narrow window it lies over the conversation, leaving a strip to click away.
        width: SidebarState.open ? Math.min(260, page.width - 48) : 0
        visible: SidebarState.open
        z: SidebarState.overlay ? 50 : 0
    }
    // Over the conversation while the overlay is open: a click outside the sidebar closes it.
    Rectangle {
        objectName: "sidebarScrim"
        anchors.fill: parent
        z: 49
        visible: SidebarState.overlay && SidebarState.open
        color: Theme.dark ? "#80000000" : "#40000000"
        MouseArea {
            anchors.fill: parent
            onClicked: SidebarState.closeOverlay()
        }
    }

    Item {
        id: main
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: SidebarState.overlay ? parent.left : sidebar.right
        anchors.right: parent.right

        Rectangle {
            id: topBar
            objectName: "topBar"
            anchors.left: parent.left
            anchors.right: parent.right
            height: 52
            color: Theme.bg
            // Room for the window buttons when the title bar is drawn over by the page on macOS.
            readonly property int leftPadding: SidebarState.open || Qt.platform.os !== "osx" ? 20 : 80

            WindowDragArea { anchors.fill: parent; z: -1 }

            AbstractButton {
                id: toggle
                objectName: "sidebarToggle"
                anchors.left: parent.left
                anchors.leftMargin: topBar.leftPadding - 6
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                hoverEnabled: true
                onClicked: SidebarState.toggle()
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: SidebarState.open ? qsTr("收起侧边栏") : qsTr("展开侧边栏")
                background: Rectangle { radius: 8; color: toggle.hovered ? Theme.surfaceHover : "transparent" }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "sidebar"; size: 19 } }
            }
            Text {
                objectName: "conversationTitle"
                anchors.left: toggle.right
                anchors.leftMargin: 10
                anchors.right: indicatorSlot.left
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: ConversationStore.currentTitle.length > 0 ? ConversationStore.currentTitle : qsTr("对话空间")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(15)
                font.weight: Font.Medium
            }
            ConnectionIndicator {
                id: indicatorSlot
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                onScheduledTasksRequested: SidebarState.openFeature("scheduledTasks")
            }
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: Theme.border
            }
        }

        Item {
            id: conversationArea
            objectName: "conversationArea"
            anchors.top: topBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: composerSlot.top

            MessageList {
                anchors.fill: parent
                visible: count > 0
            }
            // The agent's task list and sub-tasks, floating over the messages at the top centre.
            Loader {
                anchors.fill: parent
                z: 9
                active: TaskPanels !== null
                sourceComponent: Item {
                    TodoPanel {
                        panel: TaskPanels.todo
                        y: 55
                        width: Math.min(420, parent.width - 48)
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    SubtaskPanel {
                        panel: TaskPanels.subtasks
                        y: TaskPanels.subtaskTop
                        width: Math.min(440, parent.width - 48)
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                }
            }
            BroadcastBanner {
                anchors.top: parent.top
                anchors.topMargin: Math.max(8, 60 - topBar.height)
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(560, parent.width - 48)
                z: 10
            }
            EmptyConversation {
                anchors.centerIn: parent
                visible: emptyWatch.empty
            }
            // rowCount() is not a property: follow the model's changes to re-read it.
            QtObject {
                id: emptyWatch
                property bool empty: true
                function update() { empty = ConversationStore.messages.rowCount() === 0 }
                Component.onCompleted: update()
            }
            Connections {
                target: ConversationStore.messages
                function onModelReset() { emptyWatch.update() }
                function onRowsInserted() { emptyWatch.update() }
                function onRowsRemoved() { emptyWatch.update() }
            }
        }

        // The composer under the conversation; left out while its stores do not exist.
        Loader {
            id: composerSlot
            objectName: "composerSlot"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: item ? item.implicitHeight : 0
            // Without instances QML sees the bare types, whose members are undefined.
            active: UIStore.attachments !== undefined && ChatController.uploading !== undefined
            sourceComponent: Composer {}
        }
    }

    // Files dropped anywhere on the conversation or the composer are attached.
    ConversationDropZone {
        anchors.top: main.top
        anchors.topMargin: topBar.height
        anchors.bottom: main.bottom
        anchors.left: main.left
        anchors.right: main.right
        enabled: UIStore.attachments !== undefined && ChatController.uploading !== undefined
    }

    // The notification centre covers the whole page while open.
    Loader {
        objectName: "notificationCenterSlot"
        anchors.fill: parent
        z: 100
        active: NotificationCenter ? NotificationCenter.isOpen === true : false
        sourceComponent: NotificationCenterPage {}
    }

    // The update dialog, opened from the sidebar's badge.
    UpdateDialog {
        anchors.fill: parent
        z: 110
    }
}
