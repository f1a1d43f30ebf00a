import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Core

// The update dialog over the chat page: the new release with its notes, the download with its
// progress, a failure, or the guide for an installation that cannot replace itself.
Item {
    id: root
    objectName: "updateDialog"
    readonly property string state_: UpdateBridge ? UpdateBridge.dialogState : ""
    visible: state_ !== ""

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        MouseArea { anchors.fill: parent; hoverEnabled: true }  // modal: nothing below takes input
    }

    Rectangle {
        id: card
        objectName: "updateDialogCard"
        anchors.centerIn: parent
        width: Math.min(420, root.width * 0.9)
        height: body.implicitHeight + 48
        radius: 12
        color: Theme.surface
        border.color: Theme.border

        Column {
            id: body
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 14

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                radius: 10
                gradient: Gradient {
                    GradientStop { position: 0; color: "#4f5cf0" }
                    GradientStop { position: 1; color: "#7b5cf5" }
                }
                Text { anchors.centerIn: parent; text: "L"; color: "white"; font.bold: true; font.pixelSize: 24 }
            }
            Text {
                objectName: "updateDialogTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: UpdateBridge ? UpdateBridge.dialogTitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(16)
                font.weight: Font.DemiBold
            }

            // "readonly": the four steps.
            Column {
                visible: root.state_ === "readonly"
                width: parent.width
                spacing: 6
                Repeater {
                    model: [
                        qsTr("当前应用是从安装镜像（DMG）或系统临时位置运行的，这个位置只读，无法自动更新。 请按下面步骤操作一次："),
                        qsTr("1. 退出Lumova（右键 Dock 图标 → 退出）"),
                        qsTr("2. 把「Lumova」拖入左侧边栏的「应用程序」文件夹"),
                        qsTr("3. 从「应用程序」里重新打开Lumova"),
                        qsTr("4. 再点「检查更新」即可正常升级"),
                        qsTr("（之后每次更新都会自动完成，不会再出现这个问题）")
                    ]
                    delegate: Text {
                        required property string modelData
                        required property int index
                        width: parent.width
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: index === 5 ? Theme.textMuted : Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(13)
                        lineHeight: 1.3
                    }
                }
            }

            // "error": the failure.
            Text {
                objectName: "updateDialogError"
                visible: root.state_ === "error"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: UpdateBridge ? UpdateBridge.dialogError : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.danger
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
            }

            // "installing": spinner, progress and the note.
            Column {
                visible: root.state_ === "installing"
                width: parent.width
                spacing: 10
                Spinner { anchors.horizontalCenter: parent.horizontalCenter; size: 28 }
                Rectangle {
                    objectName: "updateProgressBar"
                    readonly property real value: UpdateBridge ? UpdateBridge.progress : -1
                    width: parent.width
                    height: 6
                    radius: 3
                    color: Theme.surfaceAlt
                    visible: value >= 0
                    Rectangle {
                        objectName: "updateProgressFill"
                        width: parent.width * Math.max(0, parent.value)
                        height: parent.height
                        radius: 3
                        color: Theme.accent
                    }
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("下载完成后将自动安装并重启")
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                }
            }

            // "update": the notes.
            Flickable {
                objectName: "updateNotes"
                visible: root.state_ === "update" && notes.text !== ""
                width: parent.width
                height: Math.min(200, notes.implicitHeight)
                contentHeight: notes.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Text {
                    id: notes
                    width: parent.width
                    text: UpdateBridge ? UpdateBridge.dialogNotes : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    lineHeight: 1.3
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                visible: root.state_ !== "installing"
                LmvButton {
                    objectName: "updateLater"
                    visible: root.state_ === "update"
                    variant: "secondary"
                    text: qsTr("稍后")
                    onClicked: UpdateBridge.closeDialog()
                }
                LmvButton {
                    objectName: "updateNowButton"
                    visible: root.state_ === "update"
                    text: qsTr("立即更新")
                    onClicked: UpdateBridge.install()
                }
                LmvButton {
                    objectName: "updateClose"
                    visible: root.state_ === "error"
                    variant: "secondary"
                    text: qsTr("关闭")
                    onClicked: UpdateBridge.closeDialog()
                }
                LmvButton {
                    objectName: "updateGotIt"
                    visible: root.state_ === "readonly"
                    text: qsTr("我知道了")
                    onClicked: UpdateBridge.closeDialog()
                }
            }
        }
    }
}
