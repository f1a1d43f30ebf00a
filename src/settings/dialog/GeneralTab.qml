import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Settings
import Lumova.Settings.Dialog

// Appearance, start at login, the folder for delivered files and clearing local data.
Flickable {
    id: root
    objectName: "generalTab"
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        width: Math.min(760, root.width - 40)
        x: (root.width - width) / 2
        y: 24
        spacing: 24

        SettingsSection {
            width: parent.width
            title: qsTr("外观")
            iconName: "sun"
            SettingRow {
                label: qsTr("主题模式")
                description: qsTr("选择应用主题")
                Segmented {
                    namePrefix: "themeMode_"
                    current: SettingsStore.themeMode
                    options: [{ value: "system", label: qsTr("跟随系统") },
                              { value: "light", label: qsTr("亮色") },
                              { value: "dark", label: qsTr("暗色") }]
                    onChosen: (value) => SettingsDialog.chooseThemeMode(value)
                }
            }
            SettingRow {
                label: qsTr("字体大小")
                description: qsTr("调整界面字体大小")
                divider: false
                Segmented {
                    namePrefix: "fontSize_"
                    current: SettingsStore.fontSize
                    options: [{ value: "small", label: qsTr("小") },
                              { value: "medium", label: qsTr("中") },
                              { value: "large", label: qsTr("大") }]
                    onChosen: (value) => SettingsDialog.chooseFontSize(value)
                }
            }
        }

        SettingsSection {
            width: parent.width
            title: qsTr("系统")
            iconName: "monitor"
            SettingRow {
                label: qsTr("开机启动")
                description: qsTr("登录系统时自动启动Lumova")
                Item {
                    width: autoStart.implicitWidth
                    height: autoStart.implicitHeight
                    ToggleSwitch {
                        id: autoStart
                        objectName: "autoStartSwitch"
                        isOn: SettingsStore.autoStart
                        enabled: SettingsDialog.autoStartAvailable && !SettingsDialog.autoStartBusy
                        onSwitchRequested: (on) => SettingsDialog.toggleAutoStart(on)
                    }
                    HoverHandler { id: autoStartHover }
                    ToolTip.visible: autoStartHover.hovered
                    ToolTip.delay: 500
                    ToolTip.text: !SettingsDialog.autoStartAvailable ? qsTr("当前系统暂不支持开机启动")
                                : SettingsStore.autoStart ? qsTr("已开启") : qsTr("已关闭")
                }
            }
            SettingRow {
                label: qsTr("文件保存目录")
                description: qsTr("AI 交付文件时默认保存的位置，留空则使用系统下载目录")
                divider: false
                Row {
                    spacing: 8
                    Text {
                        id: folderText
                        objectName: "saveDirText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, Math.max(80, Math.min(260, root.width - 260)))
                        text: SettingsStore.saveDir.length > 0 ? SettingsStore.saveDir : qsTr("系统下载目录")
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(13)
                        HoverHandler { id: folderHover }
                        ToolTip.visible: folderHover.hovered
                        ToolTip.delay: 500
                        ToolTip.text: folderText.text
                    }
                    LmvButton {
                        objectName: "pickSaveDir"
                        variant: "secondary"
                        implicitHeight: 32
                        text: qsTr("选择")
                        onClicked: SettingsDialog.pickSaveDirectory()
                    }
                    LmvButton {
                        objectName: "restoreSaveDir"
                        visible: SettingsStore.saveDir.length > 0
                        variant: "ghost"
                        implicitHeight: 32
                        text: qsTr("恢复默认")
                        onClicked: SettingsDialog.restoreDefaultSaveDirectory()
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        ToolTip.text: qsTr("恢复为系统下载目录")
                    }
                }
            }
        }

        SettingsSection {
            width: parent.width
            title: qsTr("数据管理")
            iconName: "database"
            SettingRow {
                label: qsTr("清除数据")
                description: qsTr("删除本地所有对话记录（不影响账号与设置）")
                divider: false
                LmvButton {
                    objectName: "clearData"
                    variant: "danger"
                    implicitHeight: 32
                    text: qsTr("清除数据")
                    onClicked: SettingsDialog.clearData()
                }
            }
        }
    }
}
