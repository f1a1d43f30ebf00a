import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Core
import Lumova.Session

// Sign-in and registration: the brand column beside the form on wide windows, the form alone on
// narrow ones.
Rectangle {
    id: root
    objectName: "signInPage"
    property string face: "login"
    color: Theme.bg

    Component.onCompleted: SignInController.open(face)

    BrandPanel {
        id: brand
        visible: root.width >= 820
        width: visible ? Math.round(root.width * 0.42) : 0
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
    }

    Flickable {
        id: scroller
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        anchors.left: brand.right
        contentWidth: width
        contentHeight: Math.max(height, card.height + 64)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Rectangle {
            id: card
            width: Math.min(SignInController.face === "register" ? 540 : 400, scroller.width - 32)
            height: form.implicitHeight + 72
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(32, (scroller.height - height) / 2)
            radius: Theme.radiusLarge
            color: Theme.surface
            border.color: Theme.border

            Loader {
                id: form
                anchors.fill: parent
                anchors.margins: 36
                sourceComponent: SignInController.face === "register" ? registerFace : loginFace
            }
        }
    }

    Component { id: loginFace; SignInForm {} }
    Component { id: registerFace; RegisterForm {} }

    KickedNotice { anchors.fill: parent }
}
