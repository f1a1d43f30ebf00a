import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Settings.Dialog

// Version, update check and install, and the information links.
Flickable {
    id: root
    objectName: "aboutTab"
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}
    Component.onCompleted: AboutController.loadLinks()

    component Logo: Rectangle {
        property int size: 56
        width: size
        height: size
        radius: size * 12 / 56
        gradient: Gradient {
            GradientStop { position: 0; color: "#4f5cf0" }
            GradientStop { position: 1; color: "#7b5cf5" }
        }
        Text { anchors.centerIn: parent; text: "L"; color: "white"; font.bold: true; font.pixelSize: parent.size * 0.5 }
    }

    Column {
        id: column
        width: Math.min(760, root.width - 40)
        x: (root.width - width) / 2
        y: 24
        spacing: 20

        Rectangle {
            width: parent.width
            height: top.implicitHeight + 40
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            Flow {
                id: top
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 16
                Row {
                    spacing: 14
                    Logo { size: 56 }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Lumova"
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(22)
                        font.weight: Font.DemiBold
                    }
                }
                Item { width: Math.max(0, top.width - 180 - actions.implicitWidth - 32); height: 1 }
                Row {
                    id: actions
                    height: 56
                    spacing: 10
                    Text {
                        objectName: "aboutVersion"
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("版本 ") + AboutController.version
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(13)
                    }
                    LmvButton {
                        objectName: "checkUpdate"
                        anchors.verticalCenter: parent.verticalCenter
                        variant: "secondary"
                        implicitHeight: 32
                        text: AboutController.checking ? qsTr("检查中...") : qsTr("检查更新")
                        enabled: !AboutController.checking && !AboutController.installing
                        onClicked: AboutController.checkForUpdate()
                    }
                    LmvButton {
                        objectName: "installUpdate"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: AboutController.hasUpdate
                        implicitHeight: 32
                        text: AboutController.installing ? qsTr("安装中...") : qsTr("立即更新")
                        enabled: !AboutController.checking && !AboutController.installing
                        onClicked: AboutController.installUpdate()
                        background: Rectangle {
                            radius: Theme.radius
                            color: Theme.success
                            opacity: parent.enabled ? 1 : 0.5
                        }
                    }
                }
            }
        }

        Column {
            objectName: "updateInfo"
            visible: AboutController.hasUpdate
            width: parent.width
            spacing: 6
            Text {
                text: qsTr("新版本 ") + AboutController.updateVersion
                color: Theme.success
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(14)
                font.weight: Font.Medium
            }
            Text {
                width: parent.width
                visible: text.length > 0
                text: AboutController.updateNotes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
            }
        }

        Rectangle {
            width: parent.width
            height: links.implicitHeight
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
            clip: true
            Column {
                id: links
                width: parent.width
                Repeater {
                    model: AboutController.links
                    delegate: AbstractButton {
                        id: linkRow
                        required property var modelData
                        required property int index
                        objectName: "aboutLink_" + index
                        width: links.width
                        height: 48
                        hoverEnabled: true
                        onClicked: AboutController.openLink(modelData.url)
                        background: Rectangle {
                            color: linkRow.hovered ? Theme.surfaceHover : "transparent"
                            Rectangle {
                                visible: linkRow.index > 0
                                x: 18
                                width: parent.width - 36
                                height: 1
                                color: Theme.border
                            }
                        }
                        contentItem: Item {
                            Text {
                                x: 18
                                width: parent.width - 60
                                anchors.verticalCenter: parent.verticalCenter
                                text: linkRow.modelData.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.text
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fs(14)
                            }
                            Icon {
                                anchors.right: parent.right
                                anchors.rightMargin: 18
                                anchors.verticalCenter: parent.verticalCenter
                                name: "external"
                                size: 16
                                color: Theme.textMuted
                            }
                        }
                    }
                }
            }
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("© 2026 Lumova. 保留所有权利。")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
        }
    }
}
