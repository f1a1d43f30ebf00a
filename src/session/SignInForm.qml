import QtQuick
import QtQuick.Layouts
import Lumova.Ui
import Lumova.Session

// The sign-in face.
ColumnLayout {
    id: root
    spacing: 16

    Column {
        Layout.fillWidth: true
        spacing: 6
        Text {
            text: qsTr("欢迎回来")
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(24)
            font.weight: Font.Bold
        }
        Text {
            text: qsTr("登录后继续使用Lumova")
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(14)
        }
    }
    Item { Layout.preferredHeight: 2 }
    LmvTextField {
        objectName: "accountField"
        Layout.fillWidth: true
        label: qsTr("账号")
        placeholderText: qsTr("请输入账号")
        text: SignInController.account
        onEdited: (t) => SignInController.account = t
        onAccepted: SignInController.submitSignIn()
    }
    LmvTextField {
        id: passwordField
        objectName: "passwordField"
        Layout.fillWidth: true
        label: qsTr("密码")
        placeholderText: qsTr("请输入密码")
        echoMode: reveal.shown ? TextInput.Normal : TextInput.Password
        text: SignInController.password
        onEdited: (t) => SignInController.password = t
        onAccepted: SignInController.submitSignIn()
        trailing: RevealToggle { id: reveal }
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
                objectName: "captchaField"
                Layout.fillWidth: true
                placeholderText: qsTr("请输入验证码")
                maximumLength: 4
                text: SignInController.captchaCode
                onEdited: (t) => SignInController.captchaCode = t
                onAccepted: SignInController.submitSignIn()
            }
            CaptchaBox { Layout.preferredWidth: 120 }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        LmvCheckBox {
            objectName: "rememberBox"
            text: qsTr("记住密码")
            checked: SignInController.remember
            onToggled: SignInController.remember = checked
        }
        Item { Layout.fillWidth: true }
        LinkButton {
            text: qsTr("邀请码注册")
            onClicked: SignInController.switchFace("register")
        }
    }
    FormError { Layout.fillWidth: true }
    LmvButton {
        objectName: "signInButton"
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        text: qsTr("登录")
        busy: SignInController.busy
        onClicked: SignInController.submitSignIn()
    }
    Row {
        Layout.alignment: Qt.AlignHCenter
        spacing: 4
        Text {
            text: qsTr("还没有账号？")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
        }
        LinkButton {
            text: qsTr("使用邀请码注册")
            onClicked: SignInController.switchFace("register")
        }
    }
}
