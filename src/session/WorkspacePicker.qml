import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumova.Ui
import Lumova.Core
import Lumova.Session

// Choosing the workspace to work in.
Rectangle {
    id: root
    objectName: "workspacePicker"
    color: Theme.bg

    Component.onCompleted: WorkspacePickerController.open()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, panel.height + 64)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Rectangle {
            id: panel
            width: Math.min(560, scroller.width - 32)
            height: content.implicitHeight + 64
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(32, (scroller.height - height) / 2)
            radius: Theme.radiusLarge
            color: Theme.surface
            border.color: Theme.border

            ColumnLayout {
                id: content
                anchors.fill: parent
                anchors.margins: 32
                spacing: 20

                RowLayout {
                    spacing: 14
                    Rectangle {
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        radius: 24
                        gradient: Gradient {
                            GradientStop { position: 0; color: Theme.brandStart }
                            GradientStop { position: 1; color: Theme.brandEnd }
                        }
                        Text {
                            anchors.centerIn: parent
                            text: WorkspacePickerController.avatarLetter
                            textFormat: Text.PlainText
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fs(20)
                            font.weight: Font.DemiBold
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            width: parent.width
                            text: WorkspacePickerController.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fs(16)
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            visible: text.length > 0
                            text: WorkspacePickerController.contact
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fs(13)
                        }
                    }
                }
                Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.border }
                Text {
                    text: qsTr("选择工作空间")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(20)
                    font.weight: Font.Bold
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 10
                    Repeater {
                        model: AuthStore.workspaces
                        delegate: Rectangle {
                            id: card
                            required property var modelData
                            readonly property bool selected: modelData.id === AuthStore.currentWorkspaceId
                            objectName: "workspaceCard-" + modelData.id
                            width: parent.width
                            height: 68
                            radius: Theme.radius
                            color: selected ? Theme.accentSoft : cardArea.containsMouse ? Theme.surfaceHover : Theme.surfaceAlt
                            border.width: selected ? 2 : 1
                            border.color: selected ? Theme.accent : Theme.border
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                anchors.rightMargin: 16
                                spacing: 14
                                Rectangle {
                                    Layout.preferredWidth: 40
                                    Layout.preferredHeight: 40
                                    radius: 10
                                    color: Theme.surface
                                    border.color: Theme.border
                                    Text {
                                        anchors.centerIn: parent
                                        text: WorkspacePickerController.cardIcon(card.modelData)
                                        textFormat: Text.PlainText
                                        color: Theme.text
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.fs(18)
                                    }
                                }
                                Column {
                                    Layout.fillWidth: true
                                    spacing: 3
                                    Text {
                                        width: parent.width
                                        text: card.modelData.name || ""
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Theme.text
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.fs(15)
                                        font.weight: Font.Medium
                                    }
                                    Text {
                                        width: parent.width
                                        visible: text.length > 0
                                        text: card.modelData.description || ""
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: Theme.textMuted
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.fs(13)
                                    }
                                }
                                Rectangle {
                                    Layout.preferredWidth: 20
                                    Layout.preferredHeight: 20
                                    radius: 10
                                    color: card.selected ? Theme.accent : "transparent"
                                    border.width: card.selected ? 0 : 1.5
                                    border.color: Theme.borderStrong
                                    Text {
                                        anchors.centerIn: parent
                                        visible: card.selected
                                        text: "✓"
                                        color: Theme.accentText
                                        font.pixelSize: 12
                                        font.bold: true
                                    }
                                }
                            }
                            MouseArea {
                                id: cardArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: AuthStore.selectWorkspace(card.modelData.id)
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    LmvButton {
                        objectName: "signOutButton"
                        variant: "secondary"
                        text: WorkspacePickerController.refreshing ? qsTr("正在刷新工作空间…") : qsTr("退出登录")
                        onClicked: WorkspacePickerController.signOut()
                    }
                    Item { Layout.fillWidth: true }
                    LmvButton {
                        objectName: "enterButton"
                        text: qsTr("进入空间")
                        enabled: AuthStore.currentWorkspaceId.length > 0
                        onClicked: WorkspacePickerController.enter()
                    }
                }
            }
        }
    }
}
