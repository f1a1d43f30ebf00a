import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Settings.Dialog

// The settings dialog: a full-window page over the chat page with a header, the tab row and the
// active tab. Escape closes what is on top: the workspace form, a result dialog, the alert, then
// the dialog itself.
Rectangle {
    id: page
    objectName: "settingsPage"
    color: Theme.bg
    property bool isFullscreen: Window.window ? Window.window.visibility === Window.FullScreen : false

    // Clicks and wheel turns stay on the page.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

    Shortcut {
        sequences: ["Escape"]
        onActivated: {
            if (WorkspaceController.formMode !== "") WorkspaceController.closeForm()
            else if (AboutController.resultKind !== "") AboutController.closeResult()
            else if (SettingsDialog.alertText !== "") SettingsDialog.dismissAlert()
            else SettingsDialog.close()
        }
    }

    readonly property var tabList: [
        { key: "general", label: qsTr("通用") },
        { key: "account", label: qsTr("账户") },
        { key: "workspace", label: qsTr("工作空间") },
        { key: "usage", label: qsTr("用量统计") },
        { key: "about", label: qsTr("关于Lumova") }
    ]

    Rectangle {
        id: header
        objectName: "settingsHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 52
        color: Theme.bg
        // Room for the window buttons inside the host's title bar on macOS.
        readonly property int leftPadding: Qt.platform.os === "osx" && !page.isFullscreen ? 80 : 20

        // The header moves the window, like a title bar.
        DragHandler {
            target: null
            onActiveChanged: if (active && page.Window.window) page.Window.window.startSystemMove()
        }
        Text {
            anchors.left: parent.left
            anchors.leftMargin: header.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("设置")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(16)
            font.weight: Font.DemiBold
        }
        AbstractButton {
            id: closeButton
            objectName: "settingsClose"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            hoverEnabled: true
            onClicked: SettingsDialog.close()
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("关闭")
            background: Rectangle { radius: 8; color: closeButton.hovered ? Theme.surfaceHover : "transparent" }
            contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 18 } }
        }
    }

    Item {
        id: tabBar
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 44
        Flickable {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            contentWidth: tabRow.width
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: tabRow
                height: parent.height
                spacing: 4
                Repeater {
                    model: page.tabList
                    delegate: AbstractButton {
                        id: tabButton
                        required property var modelData
                        readonly property bool active: SettingsDialog.activeTab === modelData.key
                        objectName: "settingsTab_" + modelData.key
                        height: tabBar.height
                        leftPadding: 14
                        rightPadding: 14
                        hoverEnabled: true
                        text: modelData.label
                        onClicked: SettingsDialog.selectTab(modelData.key)
                        background: Item {
                            Rectangle {
                                anchors.bottom: parent.bottom
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width - 20
                                height: 2
                                radius: 1
                                color: tabButton.active ? Theme.accent : "transparent"
                            }
                        }
                        contentItem: Text {
                            text: tabButton.text
                            verticalAlignment: Text.AlignVCenter
                            color: tabButton.active ? Theme.text : tabButton.hovered ? Theme.textSecondary : Theme.textMuted
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fs(14)
                            font.weight: tabButton.active ? Font.DemiBold : Font.Normal
                        }
                    }
                }
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
    }

    Loader {
        id: content
        objectName: "settingsContent"
        anchors.top: tabBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        sourceComponent: {
            switch (SettingsDialog.activeTab) {
            case "account": return accountTab
            case "workspace": return workspaceTab
            case "usage": return usageTab
            case "about": return aboutTab
            default: return generalTab
            }
        }
    }
    Component { id: generalTab; GeneralTab {} }
    Component { id: accountTab; AccountTab {} }
    Component { id: workspaceTab; WorkspaceTab {} }
    Component { id: usageTab; UsageTab {} }
    Component { id: aboutTab; AboutTab {} }

    // The update check's result, centred above the whole dialog.
    UpdateResultDialog {
        anchors.fill: parent
        z: 40
    }

    // Blocking alerts of the general tab (start at login, folder picking).
    Rectangle {
        objectName: "settingsAlert"
        anchors.fill: parent
        visible: SettingsDialog.alertText !== ""
        color: Theme.overlay
        z: 50
        MouseArea { anchors.fill: parent }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(380, parent.width - 40)
            height: alertColumn.implicitHeight + 48
            radius: Theme.radiusLarge
            color: Theme.surface
            border.color: Theme.border
            Column {
                id: alertColumn
                anchors.fill: parent
                anchors.margins: 24
                spacing: 18
                Text {
                    width: parent.width
                    text: SettingsDialog.alertText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(14)
                }
                LmvButton {
                    objectName: "settingsAlertOk"
                    anchors.right: parent.right
                    text: qsTr("确定")
                    onClicked: SettingsDialog.dismissAlert()
                }
            }
        }
    }
}
