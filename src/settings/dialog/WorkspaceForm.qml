import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Settings.Dialog

// The create and edit form, modal over the tab; a click outside closes it.
Rectangle {
    id: root
    objectName: "workspaceForm"
    visible: WorkspaceController.formMode !== ""
    color: Theme.overlay
    onVisibleChanged: if (visible) nameField.field.forceActiveFocus()

    MouseArea { anchors.fill: parent; onClicked: WorkspaceController.closeForm() }
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(420, root.width * 0.9)
        height: form.implicitHeight + 48
        radius: Theme.radiusLarge
        color: Theme.surface
        border.color: Theme.border
        MouseArea { anchors.fill: parent }
        Column {
            id: form
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 14
            Item {
                width: parent.width
                height: 28
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: WorkspaceController.formMode === "edit" ? qsTr("编辑工作空间") : qsTr("新建工作空间")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(16)
                    font.weight: Font.DemiBold
                }
                AbstractButton {
                    id: close
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    hoverEnabled: true
                    onClicked: WorkspaceController.closeForm()
                    background: Rectangle { radius: 6; color: close.hovered ? Theme.surfaceHover : "transparent" }
                    contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 16 } }
                }
            }
            LmvTextField {
                id: nameField
                objectName: "workspaceNameField"
                width: parent.width
                label: qsTr("名称")
                placeholderText: qsTr("工作空间名称")
                text: WorkspaceController.formName
                onEdited: (t) => WorkspaceController.formName = t
                onAccepted: WorkspaceController.save()
            }
            Column {
                width: parent.width
                spacing: 6
                Text {
                    text: qsTr("描述（可选）")
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                }
                TextArea {
                    objectName: "workspaceDescriptionField"
                    width: parent.width
                    height: Math.max(72, implicitHeight)
                    placeholderText: qsTr("工作空间描述")
                    text: WorkspaceController.formDescription
                    onTextChanged: if (text !== WorkspaceController.formDescription) WorkspaceController.formDescription = text
                    wrapMode: TextEdit.Wrap
                    color: Theme.text
                    placeholderTextColor: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(14)
                    background: Rectangle {
                        radius: Theme.radius
                        color: Theme.inputBg
                        border.color: parent.activeFocus ? Theme.accent : Theme.border
                        border.width: parent.activeFocus ? 2 : 1
                    }
                }
            }
            Text {
                objectName: "workspaceFormError"
                width: parent.width
                visible: WorkspaceController.formError.length > 0
                text: WorkspaceController.formError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.danger
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                LmvButton {
                    variant: "secondary"
                    text: qsTr("取消")
                    onClicked: WorkspaceController.closeForm()
                }
                LmvButton {
                    objectName: "workspaceFormSave"
                    text: WorkspaceController.saving ? qsTr("保存中…")
                        : WorkspaceController.formMode === "edit" ? qsTr("保存") : qsTr("创建")
                    enabled: !WorkspaceController.saving
                    onClicked: WorkspaceController.save()
                }
            }
        }
    }
}
