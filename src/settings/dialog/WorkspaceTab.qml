import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Settings.Dialog

// The user's workspaces as a list or as tiles: switch, create, edit and delete.
Item {
    id: root
    objectName: "workspaceTab"

    component Badge: Rectangle {
        property string label
        property bool strong: false
        width: badgeText.implicitWidth + 12
        height: 18
        radius: 9
        color: strong ? Theme.accentSoft : Theme.surfaceAlt
        border.color: strong ? "transparent" : Theme.border
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: parent.label
            color: parent.strong ? Theme.accent : Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(11)
        }
    }
    component Square: Rectangle {
        property string letter
        property int size: 34
        width: size
        height: size
        radius: size * 0.26
        color: Theme.accent
        Text {
            anchors.centerIn: parent
            text: parent.letter
            textFormat: Text.PlainText
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: parent.size * 0.45
            font.weight: Font.DemiBold
        }
    }
    component RowAction: AbstractButton {
        id: action
        property bool danger: false
        hoverEnabled: true
        leftPadding: 8
        rightPadding: 8
        implicitHeight: 28
        background: Rectangle {
            radius: 6
            color: action.hovered ? (action.danger ? Theme.dangerSoft : Theme.surfaceHover) : "transparent"
        }
        contentItem: Text {
            text: action.text
            verticalAlignment: Text.AlignVCenter
            color: action.danger ? Theme.danger : Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(760, root.width - 40)
            x: (root.width - width) / 2
            y: 24
            spacing: 14

            Item {
                width: parent.width
                height: 36
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Icon { anchors.verticalCenter: parent.verticalCenter; name: "layers"; size: 17; color: Theme.accent }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("工作空间")
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(15)
                        font.weight: Font.DemiBold
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Segmented {
                        anchors.verticalCenter: parent.verticalCenter
                        namePrefix: "workspaceView_"
                        current: WorkspaceController.viewMode
                        options: [{ value: "list", label: "☰", tip: qsTr("列表视图") },
                                  { value: "grid", label: "▦", tip: qsTr("平铺视图") }]
                        onChosen: (value) => WorkspaceController.viewMode = value
                    }
                    Item {
                        width: createButton.implicitWidth
                        height: createButton.implicitHeight
                        anchors.verticalCenter: parent.verticalCenter
                        LmvButton {
                            id: createButton
                            objectName: "createWorkspace"
                            implicitHeight: 32
                            text: qsTr("+ 新建")
                            opacity: WorkspaceController.atLimit ? 0.45 : 1
                            onClicked: WorkspaceController.openCreate()
                        }
                        HoverHandler {
                            enabled: WorkspaceController.atLimit
                            cursorShape: Qt.ForbiddenCursor
                        }
                    }
                }
            }

            Text {
                objectName: "workspaceLimit"
                visible: WorkspaceController.atLimit
                width: parent.width
                text: WorkspaceController.limitText
                wrapMode: Text.Wrap
                color: Theme.warning
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
            }

            // List view
            Rectangle {
                visible: WorkspaceController.viewMode === "list"
                width: parent.width
                height: listColumn.implicitHeight
                radius: Theme.radius
                color: Theme.surface
                border.color: Theme.border
                clip: true
                Column {
                    id: listColumn
                    width: parent.width
                    Repeater {
                        model: WorkspaceController.items
                        delegate: Item {
                            id: row
                            required property var modelData
                            required property int index
                            objectName: "workspaceRow_" + modelData.id
                            width: listColumn.width
                            height: 64
                            Rectangle {
                                visible: row.index > 0
                                x: 16
                                width: parent.width - 32
                                height: 1
                                color: Theme.border
                            }
                            Square {
                                id: square
                                x: 16
                                anchors.verticalCenter: parent.verticalCenter
                                letter: row.modelData.initial
                            }
                            Column {
                                anchors.left: square.right
                                anchors.leftMargin: 12
                                anchors.right: rowActions.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 3
                                Row {
                                    width: parent.width
                                    spacing: 6
                                    Text {
                                        width: Math.min(implicitWidth, parent.width - 90)
                                        text: row.modelData.name
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        color: Theme.text
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.fs(14)
                                        font.weight: Font.Medium
                                    }
                                    Badge { visible: row.modelData.isCurrent; label: qsTr("当前"); strong: true }
                                    Badge { visible: row.modelData.isDefault; label: qsTr("默认") }
                                }
                                Text {
                                    width: parent.width
                                    visible: row.modelData.description.length > 0
                                    text: row.modelData.description
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Theme.textMuted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.fs(12)
                                }
                            }
                            Row {
                                id: rowActions
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                RowAction {
                                    objectName: "switchWorkspace"
                                    visible: !row.modelData.isCurrent
                                    text: qsTr("切换")
                                    onClicked: WorkspaceController.switchTo(row.modelData.id)
                                }
                                RowAction {
                                    objectName: "editWorkspace"
                                    text: qsTr("编辑")
                                    onClicked: WorkspaceController.openEdit(row.modelData.id)
                                }
                                RowAction {
                                    objectName: "deleteWorkspace"
                                    visible: !row.modelData.isDefault
                                    danger: true
                                    text: qsTr("删除")
                                    onClicked: WorkspaceController.requestDelete(row.modelData.id)
                                }
                            }
                        }
                    }
                }
            }

            // Grid view
            Flow {
                id: grid
                visible: WorkspaceController.viewMode === "grid"
                width: parent.width
                spacing: 12
                readonly property int columns: Math.max(1, Math.floor((width + spacing) / (150 + spacing)))
                readonly property real tileWidth: (width - (columns - 1) * spacing) / columns
                Repeater {
                    model: WorkspaceController.items
                    delegate: AbstractButton {
                        id: tile
                        required property var modelData
                        objectName: "workspaceTile_" + modelData.id
                        width: grid.tileWidth
                        height: 150
                        hoverEnabled: true
                        onClicked: if (!modelData.isCurrent) WorkspaceController.switchTo(modelData.id)
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        ToolTip.text: modelData.isCurrent ? qsTr("当前工作空间") : qsTr("点击切换")
                        background: Rectangle {
                            radius: Theme.radius
                            color: tile.hovered ? Theme.surfaceHover : Theme.surface
                            border.color: tile.modelData.isCurrent ? Theme.accent : Theme.border
                        }
                        contentItem: Item {
                            Badge { x: 8; y: 8; visible: tile.modelData.isCurrent; label: qsTr("当前"); strong: true }
                            Badge { anchors.right: parent.right; anchors.rightMargin: 8; y: 8; visible: tile.modelData.isDefault; label: qsTr("默认") }
                            Column {
                                anchors.horizontalCenter: parent.horizontalCenter
                                y: 26
                                width: parent.width - 24
                                spacing: 6
                                Square { anchors.horizontalCenter: parent.horizontalCenter; size: 44; letter: tile.modelData.initial }
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: tile.modelData.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Theme.text
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.fs(14)
                                    font.weight: Font.Medium
                                }
                                Text {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: tile.modelData.description.length > 0 ? tile.modelData.description : " "
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Theme.textMuted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.fs(12)
                                }
                            }
                            Row {
                                anchors.horizontalCenter: parent.horizontalCenter
                                anchors.bottom: parent.bottom
                                anchors.bottomMargin: 4
                                RowAction {
                                    text: qsTr("编辑")
                                    onClicked: WorkspaceController.openEdit(tile.modelData.id)
                                }
                                RowAction {
                                    visible: !tile.modelData.isDefault
                                    danger: true
                                    text: qsTr("删除")
                                    onClicked: WorkspaceController.requestDelete(tile.modelData.id)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    WorkspaceForm {
        anchors.fill: parent
        z: 10
    }
}
