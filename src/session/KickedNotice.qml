import QtQuick
import Lumova.Ui
import Lumova.Core

// Shown after another device took the account over. The stored reason is not displayed.
Rectangle {
    id: root
    objectName: "kickedNotice"
    visible: AuthStore.kickedReason.length > 0
    color: Theme.overlay
    z: 800

    MouseArea { anchors.fill: parent }  // modal
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(380, root.width - 40)
        height: body.implicitHeight + 56
        radius: Theme.radiusLarge
        color: Theme.surface
        border.color: Theme.border
        Column {
            id: body
            anchors.fill: parent
            anchors.margins: 28
            spacing: 14
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48; height: 48; radius: 24
                color: Theme.dangerSoft
                Text {
                    anchors.centerIn: parent
                    text: "!"
                    color: Theme.danger
                    font.pixelSize: 26
                    font.bold: true
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("账号在其他设备登录")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(17)
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("您的账号刚刚在另一台设备上登录，为保障账号安全，当前设备已自动退出登录。")
                      + "\n" + qsTr("如非本人操作，请及时修改密码。")
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(14)
                lineHeight: 1.35
            }
            LmvButton {
                objectName: "kickedOk"
                width: parent.width
                text: qsTr("我知道了")
                onClicked: AuthStore.kickedReason = ""
            }
        }
    }
}
