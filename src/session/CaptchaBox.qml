import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Session

// The captcha image; a click loads a new one.
Rectangle {
    id: root
    objectName: "captchaBox"
    implicitWidth: 120
    implicitHeight: Theme.controlHeight
    radius: Theme.radius
    color: "#f7f8fb"
    border.color: Theme.border
    opacity: SignInController.captchaLoading ? 0.5 : 1
    clip: true

    SvgView {
        anchors.fill: parent
        anchors.margins: 2
        svg: SignInController.captchaSvg
    }
    Text {
        anchors.centerIn: parent
        visible: SignInController.captchaSvg.length === 0
        text: SignInController.captchaLoading ? "…" : "—"
        color: "#8a91a0"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: SignInController.loadCaptcha()
    }
    ToolTip.visible: area.containsMouse
    ToolTip.delay: 400
    ToolTip.text: qsTr("点击刷新验证码")
}
