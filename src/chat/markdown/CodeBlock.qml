import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// Fenced code in a message: a header with the language as written and a copy button, then the
// code highlighted in the dark code theme inside a box that scrolls past 520 px. While the fence
// is still open (the reply streams) a pulsing dot marks the code as in progress.
Rectangle {
    id: root
    objectName: "codeBlock"

    property string code
    property string language
    property bool complete: true
    property real maxWidth: 600
    signal copyRequested(string code)

    readonly property int maxCodeHeight: 520
    readonly property int inner: 14
    readonly property real naturalWidth: Math.min(maxWidth, Math.max(220, codeText.implicitWidth + 2 * inner))

    implicitWidth: naturalWidth
    implicitHeight: header.height + box.height
    radius: 8
    color: "#282c34"
    clip: true

    Rectangle {
        id: header
        width: parent.width
        height: 34
        radius: root.radius
        color: "#21252b"
        // Square lower corners.
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: root.radius; color: parent.color }

        Row {
            anchors.left: parent.left
            anchors.leftMargin: root.inner
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                objectName: "codeLanguage"
                anchors.verticalCenter: parent.verticalCenter
                text: root.language
                textFormat: Text.PlainText
                color: "#9da5b4"
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            Rectangle {
                objectName: "codeInProgress"
                visible: !root.complete
                anchors.verticalCenter: parent.verticalCenter
                width: 6; height: 6; radius: 3
                color: "#61afef"
                SequentialAnimation on opacity {
                    running: !root.complete
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.25; duration: 450 }
                    NumberAnimation { to: 1; duration: 450 }
                }
            }
        }

        AbstractButton {
            id: copyButton
            objectName: "codeCopy"
            property bool copied: false
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: copyLabel.implicitWidth + 16
            height: 24
            hoverEnabled: true
            background: Rectangle {
                radius: 5
                color: copyButton.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
            }
            contentItem: Text {
                id: copyLabel
                text: copyButton.copied ? qsTr("已复制") : qsTr("复制")
                color: copyButton.copied ? "#3fb67b" : "#9da5b4"
                font.family: Theme.fontFamily
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                root.copyRequested(root.code)
                copied = true
                copiedTimer.restart()
            }
            Timer { id: copiedTimer; interval: 2000; onTriggered: copyButton.copied = false }
        }
    }

    Flickable {
        id: box
        y: header.height
        width: parent.width
        height: Math.min(root.maxCodeHeight, codeText.implicitHeight + 2 * root.inner)
        contentWidth: codeText.implicitWidth + 2 * root.inner
        contentHeight: codeText.implicitHeight + 2 * root.inner
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height || contentWidth > width
        ScrollBar.vertical: ScrollBar { policy: box.contentHeight > box.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
        ScrollBar.horizontal: ScrollBar { policy: box.contentWidth > box.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        CodeText {
            id: codeText
            objectName: "codeText"
            x: root.inner
            y: root.inner
            width: implicitWidth
            height: implicitHeight
            text: root.code
            language: root.language.length > 0 ? root.language.toLowerCase() : "none"
            dark: true
            pixelSize: 13
            lineHeight: 1.6
            textColor: "#abb2bf"
        }
    }
}
