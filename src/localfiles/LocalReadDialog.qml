import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.LocalFiles

// The agent asks to read a local path: the path, what would be read, a disclaimer, whether to
// remember the grant, the grants already remembered, reject or agree. Modal over the whole
// window; a click on the dimmed background rejects unless the read runs.
Rectangle {
    id: root
    objectName: "localReadDialog"
    anchors.fill: parent
    visible: access !== null && access.open
    color: Theme.overlay
    z: 850

    readonly property var access: LocalFileAccess
    property bool grantsExpanded: false

    onVisibleChanged: if (!visible) grantsExpanded = false

    MouseArea {
        objectName: "localReadBackdrop"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.access.dismiss()
    }

    Rectangle {
        id: card
        objectName: "localReadCard"
        anchors.centerIn: parent
        width: Math.min(480, root.width - 32)
        height: Math.min(body.implicitHeight + 48, root.height - 32)
        radius: Theme.radiusLarge
        color: Theme.surface
        border.color: Theme.border
        MouseArea { anchors.fill: parent }  // clicks on the card stay on the card

        Flickable {
            anchors.fill: parent
            anchors.margins: 24
            contentHeight: body.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: body
                width: parent.width
                spacing: 14

                Text {
                    objectName: "localReadTitle"
                    width: parent.width
                    text: qsTr("Lumova请求读取本地电脑目录")
                    wrapMode: Text.Wrap
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(16)
                    font.weight: Font.DemiBold
                }

                Rectangle {
                    width: parent.width
                    height: pathText.implicitHeight + 20
                    radius: Theme.radiusSmall
                    color: Theme.surfaceAlt
                    border.color: Theme.border
                    Text {
                        id: pathText
                        objectName: "localReadPath"
                        anchors.fill: parent
                        anchors.margins: 10
                        text: root.access ? root.access.path : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        color: Theme.text
                        font.family: "monospace"
                        font.pixelSize: Theme.fs(13)
                    }
                }

                Text {
                    objectName: "localReadScope"
                    width: parent.width
                    text: qsTr("读取范围：") + (root.access ? root.access.scopeText : "")
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    lineHeight: 1.3
                }

                Text {
                    objectName: "localReadDisclaimer"
                    width: parent.width
                    text: qsTr("免责声明：") + qsTr("助手只访问你勾选同意的范围；请避免授权含密码、证件、财务等敏感信息的目录。")
                          + (rememberBox.checked ? qsTr("勾选「记住」后，本范围内的读取不再重复弹窗，授权仅保存在本机、可随时撤销。") : "")
                    wrapMode: Text.Wrap
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                    lineHeight: 1.3
                }

                LmvCheckBox {
                    id: rememberBox
                    objectName: "localReadRemember"
                    width: parent.width
                    visible: root.access !== null && root.access.rememberable
                    text: qsTr("记住此目录的授权，后续不再弹窗")
                    enabled: root.access !== null && !root.access.reading
                    onToggled: root.access.remember = checked
                    // Follows the controller (ticked at each open) even after the user toggled it.
                    Binding on checked {
                        value: root.access !== null && root.access.remember && root.access.rememberable
                        restoreMode: Binding.RestoreNone
                    }
                }

                Text {
                    objectName: "localReadNotRemembered"
                    width: parent.width
                    visible: root.access !== null && !root.access.rememberable
                    text: qsTr("该范围过大（根目录、磁盘根目录或主目录及其上级目录），只允许本次读取，不会被记住。")
                    wrapMode: Text.Wrap
                    color: Theme.warning
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                    lineHeight: 1.3
                }

                LinkButton {
                    objectName: "localReadGrantsToggle"
                    text: root.grantsExpanded ? qsTr("收起") : qsTr("查看/撤销已记住的授权")
                    onClicked: root.grantsExpanded = !root.grantsExpanded
                }

                Column {
                    objectName: "localReadGrants"
                    width: parent.width
                    spacing: 6
                    visible: root.grantsExpanded

                    Text {
                        width: parent.width
                        visible: grantRepeater.count === 0
                        text: qsTr("暂无已记住的授权")
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(12)
                    }
                    Text {
                        width: parent.width
                        visible: grantRepeater.count > 0
                        text: qsTr("已记住的授权（%1）：").arg(grantRepeater.count)
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(12)
                    }
                    Repeater {
                        id: grantRepeater
                        model: root.access ? root.access.grants : []
                        delegate: Text {
                            required property string modelData
                            width: parent.width
                            text: "· " + modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAnywhere
                            color: Theme.textSecondary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fs(12)
                        }
                    }
                    LmvButton {
                        objectName: "localReadRevokeAll"
                        visible: grantRepeater.count > 0
                        variant: "danger"
                        implicitHeight: 30
                        font.pixelSize: Theme.fs(12)
                        text: qsTr("撤销全部已记住的授权")
                        onClicked: {
                            root.access.revokeAllGrants()
                            root.grantsExpanded = false
                        }
                    }
                }

                Item { width: 1; height: 2 }

                Row {
                    anchors.right: parent.right
                    spacing: 10
                    LmvButton {
                        objectName: "localReadReject"
                        variant: "secondary"
                        text: qsTr("拒绝")
                        enabled: root.access !== null && !root.access.reading
                        onClicked: root.access.reject()
                    }
                    LmvButton {
                        objectName: "localReadAgree"
                        variant: "primary"
                        text: root.access !== null && root.access.reading ? qsTr("读取中…") : qsTr("同意并读取")
                        enabled: root.access !== null && !root.access.reading
                        onClicked: root.access.agree()
                    }
                }
            }
        }
    }
}
