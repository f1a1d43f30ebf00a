import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Preview.Archive

// The two-pane archive browser: the searchable list of the archive's files on the left; on the
// right a hint, or the password form. Fills the body it is given.
Item {
    id: root
    objectName: "archiveBrowser"
    property string filename
    property string localPath
    property string kind: "archive"   // "zip" or "archive": the hint and the password link differ
    readonly property alias model: browser

    signal openEntry(string path, string name, string mimeType)
    signal toast(string text)

    anchors.fill: parent

    ArchiveBrowserModel {
        id: browser
        filename: root.filename
        localPath: root.localPath
        onOpenEntry: (path, name, mimeType) => root.openEntry(path, name, mimeType)
        onToast: text => root.toast(text)
        onPasswordAccepted: passwordField.text = ""
    }

    Rectangle {
        id: sidebar
        objectName: "archiveSidebar"
        width: 320
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: Theme.surface

        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Theme.border
        }

        Column {
            id: head
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 10

            Text {
                objectName: "archiveHeader"
                width: parent.width
                text: browser.headerText
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(14)
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            TextField {
                id: search
                objectName: "archiveSearch"
                visible: browser.listed
                width: parent.width
                implicitHeight: 34
                leftPadding: 10
                placeholderText: qsTr("搜索文件名…")
                placeholderTextColor: Theme.textMuted
                color: Theme.text
                selectionColor: Theme.accentSoft
                selectedTextColor: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
                selectByMouse: true
                text: browser.query
                onTextEdited: browser.query = text
                Keys.onDownPressed: { list.forceActiveFocus(); list.currentIndex = 0 }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: Theme.inputBg
                    border.width: search.activeFocus ? 2 : 1
                    border.color: search.activeFocus ? Theme.accent : Theme.border
                }
            }
            LinkButton {
                objectName: "passwordLink"
                visible: root.kind === "archive" && browser.listed
                text: qsTr("压缩包有密码？输入密码")
                font.pixelSize: Theme.fs(12)
                onClicked: {
                    browser.enterPasswordMode()
                    passwordField.field.forceActiveFocus()
                }
            }
        }

        Rectangle {
            id: divider
            anchors.top: head.bottom
            anchors.topMargin: 12
            width: parent.width - 1
            height: 1
            color: Theme.border
        }

        ListView {
            id: list
            objectName: "archiveList"
            anchors.top: divider.bottom
            anchors.bottom: footer.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: 1
            clip: true
            model: browser
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: true
            currentIndex: -1
            ScrollBar.vertical: ScrollBar {}
            Keys.onReturnPressed: browser.activate(currentIndex)
            Keys.onEnterPressed: browser.activate(currentIndex)
            Keys.onSpacePressed: browser.activate(currentIndex)

            delegate: Rectangle {
                id: row
                required property int index
                required property string baseName
                required property string detail
                required property string iconKind
                required property bool extracting
                objectName: "archiveRow"
                width: ListView.view.width
                height: 52
                opacity: extracting ? 0.6 : 1
                color: rowArea.containsMouse || ListView.isCurrentItem && list.activeFocus
                       ? Theme.surfaceHover : "transparent"

                MouseArea {
                    id: rowArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: row.extracting ? Qt.WaitCursor : Qt.PointingHandCursor
                    onClicked: {
                        list.currentIndex = row.index
                        list.forceActiveFocus()
                        browser.activate(row.index)
                    }
                }
                ArchiveFileIcon {
                    id: icon
                    kind: row.iconKind
                    size: 18
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    anchors.left: icon.right
                    anchors.leftMargin: 10
                    anchors.right: downloadButton.left
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        text: row.baseName
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(13)
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                    }
                    Text {
                        width: parent.width
                        text: row.detail
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(11)
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                    }
                }
                ToolButton {
                    id: downloadButton
                    objectName: "archiveDownload"
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 30
                    hoverEnabled: true
                    opacity: rowArea.containsMouse || hovered || row.ListView.isCurrentItem ? 1 : 0.55
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("下载此文件")
                    ToolTip.delay: 400
                    onClicked: browser.activate(row.index, true)
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: downloadButton.hovered ? Theme.surfaceAlt : "transparent"
                    }
                    contentItem: Icon {
                        name: "download"
                        size: 16
                        color: downloadButton.hovered ? Theme.accent : Theme.textSecondary
                    }
                }
            }
        }

        Column {
            objectName: "archiveListState"
            anchors.top: divider.bottom
            anchors.topMargin: 28
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 20
            spacing: 10
            visible: browser.loading || browser.listMessage.length > 0
            Spinner {
                visible: browser.loading
                size: 22
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                objectName: "archiveListMessage"
                width: parent.width
                visible: text.length > 0
                text: browser.listMessage
                color: browser.failed ? Theme.danger : Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }

        Text {
            id: footer
            objectName: "archiveTruncated"
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: text.length > 0 ? 12 : 0
            height: text.length > 0 ? implicitHeight : 0
            text: browser.truncatedText
            color: Theme.warning
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
            wrapMode: Text.Wrap
        }
    }

    Rectangle {
        id: pane
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: Theme.bg

        Column {
            objectName: "passwordForm"
            visible: browser.passwordMode
            width: Math.min(320, pane.width - 48)
            anchors.centerIn: parent
            spacing: 14

            ArchiveFileIcon {
                kind: "archive"
                size: 64
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                text: qsTr("此压缩包已加密")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(16)
                font.weight: Font.Medium
                anchors.horizontalCenter: parent.horizontalCenter
            }
            LmvTextField {
                id: passwordField
                objectName: "passwordField"
                width: parent.width
                placeholderText: qsTr("输入密码")
                echoMode: TextInput.Password
                onAccepted: submit.clicked()
            }
            Text {
                objectName: "passwordError"
                width: parent.width
                visible: text.length > 0
                text: browser.formError
                color: Theme.danger
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
            }
            LmvButton {
                id: submit
                objectName: "passwordSubmit"
                width: parent.width
                text: qsTr("解密并查看")
                enabled: passwordField.text.length > 0 && !browser.loading
                onClicked: if (enabled) browser.submitPassword(passwordField.text)
            }
            onVisibleChanged: if (visible) passwordField.field.forceActiveFocus()
        }

        Column {
            objectName: "archiveHint"
            visible: !browser.passwordMode
            width: Math.min(420, pane.width - 48)
            anchors.centerIn: parent
            spacing: 12

            ArchiveFileIcon {
                kind: "archive"
                size: 64
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                text: qsTr("选择左侧文件预览")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(16)
                font.weight: Font.Medium
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                width: parent.width
                text: root.kind === "zip"
                      ? qsTr("支持预览图片、PDF、Office 文档、文本、音频和视频；不支持或过大的文件可单独下载。")
                      : qsTr("支持 RAR、7z、ZIP、TAR 等压缩包；支持预览图片、PDF、Office 文档、文本、音频和视频。加密压缩包会在此处提示输入密码。")
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
                lineHeight: 1.3
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
