import QtQuick
import Lumova.Ui
import Lumova.Charts

// A chart fence in a message. Follows the text while it streams: a spinner until the text is a
// whole JSON document, then the chart, or the raw text when the fence closed on something that
// is not a chart option (`complete` is false while the fence is still open).
Rectangle {
    id: root
    objectName: "chartBlock"

    property string code
    property bool complete: true
    property bool dark: Theme.dark
    property real maxWidth: 640
    readonly property string chartState: doc.state
    readonly property int chartHeight: 320
    // A complete option whose chart type is not drawn: a card with the raw option, not a blank box.
    readonly property bool unsupported: doc.state === "ready" && !chart.supported
    property bool rawShown: false

    implicitWidth: maxWidth
    implicitHeight: unsupported ? unsupportedColumn.implicitHeight + 24
                  : doc.state === "ready" ? chartHeight
                  : doc.state === "error" ? errorColumn.implicitHeight + 24
                  : 56
    radius: 8
    color: dark ? "#181b22" : "#ffffff"
    border.color: dark ? "#2a2f3a" : "#e1e4ea"
    border.width: 1

    ChartDocument {
        id: doc
        text: root.code
        complete: root.complete
    }

    Row {
        objectName: "chartLoading"
        visible: doc.state === "loading"
        anchors.centerIn: parent
        spacing: 8
        Spinner { anchors.verticalCenter: parent.verticalCenter; size: 16 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("图表生成中…")
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
        }
    }

    Column {
        id: errorColumn
        objectName: "chartError"
        visible: doc.state === "error"
        x: 12; y: 12
        width: parent.width - 24
        spacing: 8
        Text {
            width: parent.width
            text: qsTr("图表数据格式错误，原始内容如下：")
            color: Theme.danger
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
        }
        Rectangle {
            width: parent.width
            height: rawText.implicitHeight + 20
            radius: 6
            color: root.dark ? "#14171d" : "#f0f2f6"
            TextEdit {
                id: rawText
                objectName: "chartRawText"
                x: 10; y: 10
                width: parent.width - 20
                text: doc.state === "error" ? root.code : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: Theme.textSecondary
                selectionColor: Theme.accentSoft
                selectedTextColor: Theme.text
                font.family: "monospace"
                font.pixelSize: Theme.fs(12)
            }
        }
    }

    Column {
        id: unsupportedColumn
        objectName: "chartUnsupported"
        visible: root.unsupported
        x: 12; y: 12
        width: parent.width - 24
        spacing: 8
        Row {
            spacing: 8
            Text {
                text: qsTr("暂不支持该图表类型")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
            }
            Text {
                text: chart.unsupportedTypes.join(", ")
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.family: "monospace"
                font.pixelSize: Theme.fs(12)
                anchors.baseline: parent.children[0].baseline
            }
        }
        Text {
            objectName: "chartRawToggle"
            text: root.rawShown ? qsTr("收起原始配置") : qsTr("查看原始配置")
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(12)
            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                cursorShape: Qt.PointingHandCursor
                onClicked: root.rawShown = !root.rawShown
            }
        }
        Rectangle {
            visible: root.rawShown
            width: parent.width
            height: visible ? unsupportedRaw.implicitHeight + 20 : 0
            radius: 6
            color: root.dark ? "#14171d" : "#f0f2f6"
            TextEdit {
                id: unsupportedRaw
                objectName: "chartUnsupportedRaw"
                x: 10; y: 10
                width: parent.width - 20
                text: root.unsupported && root.rawShown ? root.code : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: Theme.textSecondary
                selectionColor: Theme.accentSoft
                selectedTextColor: Theme.text
                font.family: "monospace"
                font.pixelSize: Theme.fs(12)
            }
        }
    }

    ChartItem {
        id: chart
        objectName: "chartReady"
        visible: doc.state === "ready" && supported
        anchors.fill: parent
        anchors.margins: 6
        option: doc.option
        dark: root.dark
        surfaceColor: root.color
        fontFamily: Theme.fontFamily
    }
}
