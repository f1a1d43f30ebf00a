import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Chat

// One notification in full: title, time and the content with its web links clickable. The
// content arrives as styled text built (and escaped) by NotificationCenter.
Flickable {
    id: root
    objectName: "notificationDetail"
    contentWidth: width
    contentHeight: column.implicitHeight + 48
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: Math.max(24, (root.width - 720) / 2)
        y: 24
        width: Math.min(720, root.width - 48)
        spacing: 10

        Text {
            objectName: "notificationDetailTitle"
            width: parent.width
            text: NotificationCenter.detailTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(18)
            font.weight: Font.DemiBold
        }
        Text {
            visible: text.length > 0
            text: NotificationCenter.detailTime
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
        }
        Rectangle { width: parent.width; height: 1; color: Theme.border }
        Text {
            objectName: "notificationDetailContent"
            width: parent.width
            topPadding: 6
            text: NotificationCenter.detailEmpty ? qsTr("（无内容）") : NotificationCenter.detailText
            textFormat: NotificationCenter.detailEmpty ? Text.PlainText : Text.StyledText
            wrapMode: Text.Wrap
            lineHeight: 1.3
            color: NotificationCenter.detailEmpty ? Theme.textMuted : Theme.text
            linkColor: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(14)
            onLinkActivated: (link) => NotificationCenter.activateLink(link)
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }
}
