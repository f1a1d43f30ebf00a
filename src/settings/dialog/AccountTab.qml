import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Settings.Dialog

// The signed-in user's profile and the password change.
Flickable {
    id: root
    objectName: "accountTab"
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    readonly property bool narrow: column.width < 520

    Column {
        id: column
        width: Math.min(760, root.width - 40)
        x: (root.width - width) / 2
        y: 24
        spacing: 24

        SettingsSection {
            width: parent.width
            title: qsTr("个人资料")
            iconName: "user"
            Item {
                width: parent.width
                height: profile.implicitHeight + 40
                Column {
                    id: profile
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 18
                    Row {
                        spacing: 16
                        AbstractButton {
                            id: avatarBlock
                            objectName: "avatarButton"
                            width: 64
                            height: 64
                            hoverEnabled: true
                            enabled: !AccountController.uploading
                            onClicked: AccountController.chooseAvatar()
                            background: Item {}
                            contentItem: Item {
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 32
                                    color: Theme.accent
                                    Text {
                                        anchors.centerIn: parent
                                        visible: avatarImage.status !== Image.Ready
                                        text: AccountController.avatarLetter
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 26
                                        font.weight: Font.DemiBold
                                    }
                                }
                                Image {
                                    id: avatarImage
                                    objectName: "avatarImage"
                                    anchors.fill: parent
                                    source: AccountController.avatarUrl
                                    sourceSize: Qt.size(128, 128)
                                    fillMode: Image.PreserveAspectCrop
                                    asynchronous: true
                                }
                                // A ring in the card's colour whose inner edge is the circle.
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 84
                                    height: 84
                                    radius: 42
                                    color: "transparent"
                                    border.width: 10
                                    border.color: Theme.surface
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 32
                                    visible: avatarBlock.hovered || AccountController.uploading
                                    color: Qt.rgba(0, 0, 0, 0.5)
                                    Text {
                                        anchors.centerIn: parent
                                        text: AccountController.uploading ? qsTr("上传中…") : qsTr("修改头像")
                                        color: "white"
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.fs(11)
                                    }
                                }
                            }
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            width: profile.width - 80
                            Text {
                                objectName: "accountDisplayName"
                                width: parent.width
                                text: AccountController.displayName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.text
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fs(18)
                                font.weight: Font.Bold
                            }
                            Text {
                                width: parent.width
                                text: qsTr("用户 ID：") + AccountController.userId
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Theme.textSecondary
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fs(13)
                            }
                            Text {
                                text: qsTr("鼠标悬停头像可更换")
                                color: Theme.textMuted
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.fs(12)
                            }
                        }
                    }
                    Grid {
                        width: parent.width
                        columns: root.narrow ? 1 : 2
                        columnSpacing: 16
                        rowSpacing: 14
                        readonly property real cellWidth: root.narrow ? width : (width - columnSpacing) / 2
                        LmvTextField {
                            objectName: "nicknameField"
                            width: parent.cellWidth
                            label: qsTr("昵称")
                            placeholderText: qsTr("请输入昵称")
                            text: AccountController.name
                            onEdited: (t) => AccountController.name = t
                        }
                        LmvTextField {
                            objectName: "phoneField"
                            width: parent.cellWidth
                            label: qsTr("手机号")
                            placeholderText: qsTr("未绑定")
                            maximumLength: 20
                            text: AccountController.phone
                            onEdited: (t) => AccountController.phone = t
                        }
                        LmvTextField {
                            objectName: "emailField"
                            width: parent.cellWidth
                            label: qsTr("邮箱")
                            placeholderText: qsTr("未绑定")
                            maximumLength: 254
                            text: AccountController.email
                            onEdited: (t) => AccountController.email = t
                        }
                    }
                    LmvButton {
                        objectName: "saveProfile"
                        text: AccountController.saving ? qsTr("保存中…") : qsTr("保存修改")
                        enabled: !AccountController.saving
                        onClicked: AccountController.saveProfile()
                    }
                }
            }
        }

        SettingsSection {
            width: parent.width
            title: qsTr("修改密码")
            iconName: "lock"
            Item {
                width: parent.width
                height: passwordColumn.implicitHeight + 40
                Column {
                    id: passwordColumn
                    x: 20
                    y: 20
                    width: Math.min(420, parent.width - 40)
                    spacing: 14
                    LmvTextField {
                        objectName: "currentPasswordField"
                        width: parent.width
                        label: qsTr("当前密码")
                        placeholderText: qsTr("请输入当前密码")
                        echoMode: TextInput.Password
                        text: AccountController.currentPassword
                        onEdited: (t) => AccountController.currentPassword = t
                    }
                    LmvTextField {
                        objectName: "newPasswordField"
                        width: parent.width
                        label: qsTr("新密码")
                        placeholderText: qsTr("至少8位，含大小写字母、数字和特殊符号")
                        echoMode: TextInput.Password
                        text: AccountController.newPassword
                        onEdited: (t) => AccountController.newPassword = t
                    }
                    LmvTextField {
                        objectName: "confirmPasswordField"
                        width: parent.width
                        label: qsTr("确认新密码")
                        placeholderText: qsTr("请再次输入新密码")
                        echoMode: TextInput.Password
                        text: AccountController.confirmPassword
                        onEdited: (t) => AccountController.confirmPassword = t
                        onAccepted: AccountController.changePassword()
                    }
                    Item {
                        width: submit.implicitWidth
                        height: submit.implicitHeight
                        LmvButton {
                            id: submit
                            objectName: "submitPassword"
                            text: AccountController.submitting ? qsTr("提交中…") : qsTr("确认修改")
                            enabled: AccountController.canSubmitPassword
                            onClicked: AccountController.changePassword()
                        }
                        HoverHandler {
                            enabled: !AccountController.canSubmitPassword
                            cursorShape: Qt.ForbiddenCursor
                        }
                    }
                }
            }
        }
    }
}
