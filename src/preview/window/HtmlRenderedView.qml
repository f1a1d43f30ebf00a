import QtQuick
import QtQuick.Controls.Basic

// A web page drawn without a web engine: the sanitised rich text on white, with a one-line note
// that scripts, forms and outside resources were left out. Links open in the browser.
Rectangle {
    id: view
    objectName: "htmlRendered"
    property string html
    property bool truncated: false
    property var colors
    color: "white"

    Rectangle {
        id: note
        width: parent.width
        height: 30
        color: "#fff8e1"
        Text {
            objectName: "htmlNote"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            color: "#6b5400"
            font.pixelSize: 12
            text: qsTr("安全显示：页面中的脚本、表单和外部资源（图片、样式、框架）已移除，可在“源码”中查看原文")
                  + (view.truncated ? qsTr("；页面过大，只显示了开头部分") : "")
        }
    }
    Flickable {
        id: flick
        anchors.top: note.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: page.height + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        TextEdit {
            id: page
            objectName: "htmlPage"
            x: 24
            y: 24
            width: flick.width - 48
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.RichText
            color: "#1a1e27"
            font.pixelSize: 14
            text: view.html
            onLinkActivated: (link) => {
                if (/^(https?:|mailto:)/i.test(link)) Qt.openUrlExternally(link)
            }
            HoverHandler { cursorShape: page.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
        }
    }
}
