import QtQuick
import QtQuick.Layouts
import Lumova.Ui
import Lumova.Core
import Lumova.Chat

// Service errors as banners over the conversation: one per known code, stacked.
Column {
    id: root
    objectName: "broadcastBanners"
    spacing: 6

    Repeater {
        model: UIStore ? UIStore.broadcasts : []
        delegate: Rectangle {
            id: banner
            required property var modelData
            readonly property var info: ServiceErrors.describe(modelData.code, modelData.message || "")
            readonly property bool isError: info.level === "error"
            objectName: "broadcast-" + modelData.code
            visible: info.known
            width: root.width
            height: visible ? row.implicitHeight + 20 : 0
            radius: Theme.radius
            color: Theme.surface
            Rectangle {  // tint over the surface
                anchors.fill: parent
                radius: parent.radius
                color: banner.isError ? Qt.rgba(0.94, 0.27, 0.27, Theme.dark ? 0.16 : 0.09)
                                      : Qt.rgba(0.96, 0.62, 0.04, Theme.dark ? 0.16 : 0.10)
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: parent.radius
                anchors.rightMargin: parent.radius
                height: 1
                color: banner.isError ? Qt.rgba(239 / 255, 68 / 255, 68 / 255, 0.4)
                                      : Qt.rgba(245 / 255, 158 / 255, 11 / 255, 0.4)
            }
            RowLayout {
                id: row
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 10
                spacing: 8
                Text {  // circle with "!" for errors, a triangle for warnings
                    text: banner.isError ? "⊘" : "⚠"
                    color: banner.isError ? Theme.danger : "#d97706"
                    font.pixelSize: Theme.fs(15)
                }
                Text {
                    textFormat: Text.PlainText
                    text: banner.info.title || ""
                    color: banner.isError ? Theme.danger : "#b45309"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    text: "(" + banner.modelData.code + ")"
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                }
                Text {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: banner.info.text || ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                }
                LinkButton {
                    objectName: "reloginButton"
                    visible: banner.info.relogin === true
                    text: qsTr("重新登录")
                    onClicked: {
                        UIStore.dismissBroadcast(banner.modelData.code)
                        AuthStore.logout()
                    }
                }
                Text {
                    objectName: "closeBroadcast"
                    visible: banner.info.closable === true
                    text: "✕"
                    color: closeArea.containsMouse ? Theme.text : Theme.textMuted
                    font.pixelSize: Theme.fs(12)
                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        anchors.margins: -6
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: UIStore.dismissBroadcast(banner.modelData.code)
                    }
                }
            }
        }
    }
}
