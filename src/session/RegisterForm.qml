import QtQuick
import QtQuick.Layouts
import Lumova.Ui
import Lumova.Session

// The invitation-code registration face.
ColumnLayout {
    id: root
    spacing: 12

    LinkButton {
        text: "‹ " + qsTr("返回登录")
        onClicked: SignInController.switchFace("login")
    }
    Column {
        Layout.fillWidth: true
        spacing: 6
        Text {
            text: qsTr("创建账号")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(24)
            font.weight: Font.Bold
        }
        Text {
            text: qsTr("凭邀请码注册，一码一用户")
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(14)
        }
    }
    GridLayout {
        Layout.fillWidth: true
        columns: root.width > 400 ? 2 : 1
        columnSpacing: 12
        rowSpacing: 12
        LmvTextField {
            objectName: "inviteField"
            Layout.fillWidth: true
            label: qsTr("邀请码")
            placeholderText: qsTr("请输入邀请码")
            text: SignInController.inviteCode
            onEdited: (t) => SignInController.inviteCode = t
        }
        LmvTextField {
            objectName: "nicknameField"
            Layout.fillWidth: true
            label: qsTr("昵称")
            placeholderText: qsTr("2-20个字符")
            maximumLength: 20
            text: SignInController.nickname
            onEdited: (t) => SignInController.nickname = t
        }
    }
    LmvTextField {
        objectName: "phoneField"
        Layout.fillWidth: true
        label: qsTr("手机号")
        placeholderText: qsTr("11位手机号")
        inputMethodHints: Qt.ImhDigitsOnly
        text: SignInController.phone
        onEdited: (t) => SignInController.phone = t
    }
    GridLayout {
        Layout.fillWidth: true
        columns: root.width > 400 ? 2 : 1
        columnSpacing: 12
        rowSpacing: 12
        LmvTextField {
            objectName: "newPasswordField"
            Layout.fillWidth: true
            label: qsTr("密码")
            placeholderText: qsTr("至少8位，含大小写/数字/符号")
            echoMode: TextInput.Password
            text: SignInController.newPassword
            onEdited: (t) => SignInController.newPassword = t
        }
        LmvTextField {
            objectName: "confirmPasswordField"
            Layout.fillWidth: true
            label: qsTr("确认密码")
            placeholderText: qsTr("再次输入密码")
            echoMode: TextInput.Password
            text: SignInController.confirmPassword
            onEdited: (t) => SignInController.confirmPassword = t
        }
    }
    Column {
        Layout.fillWidth: true
        spacing: 6
        Text {
            text: qsTr("验证码")
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
        }
        RowLayout {
            width: parent.width
            spacing: 10
            LmvTextField {
                objectName: "registerCaptchaField"
                Layout.fillWidth: true
                placeholderText: qsTr("请输入验证码")
                maximumLength: 4
                text: SignInController.captchaCode
                onEdited: (t) => SignInController.captchaCode = t
                onAccepted: SignInController.submitRegistration()
            }
            CaptchaBox { Layout.preferredWidth: 120 }
        }
    }
    FormError { Layout.fillWidth: true }
    LmvButton {
        objectName: "registerButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        text: qsTr("注册并登录")
        busy: SignInController.busy
        onClicked: SignInController.submitRegistration()
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        textFormat: Text.StyledText
        text: qsTr("新用户注册赠送 ") + "<b>1,000</b>" + qsTr(" 积分")
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fs(13)
    }
}
