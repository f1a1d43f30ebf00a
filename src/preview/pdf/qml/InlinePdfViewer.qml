import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Window
import Lumova.Preview.Pdf

// PDF data inside a message (base64 text or bytes): a toolbar (pdf-preview-toolbar) with the page
// count, zoom out / in, the zoom and a download button, and the pages at one zoom level.
Rectangle {
    id: root
    objectName: "InlinePdfViewer"

    property string filename: "document.pdf"
    // The PDF: base64 text (a data: URL is accepted) or bytes. (Not "data": every Item already has
    // a "data" property, its children.)
    property var pdfData
    property string mimeType: "application/pdf"
    // The preview's palette (Lumova.Preview.Engine Palette); light colours when absent.
    property var colors
    // Save with the system's dialog; a caller that saves by itself sets this to false and
    // handles downloadRequested.
    property bool saveWithDialog: true
    readonly property alias document: doc

    signal downloadRequested(string filename, string mimeType)

    implicitWidth: 720
    implicitHeight: Window.window ? Window.window.height * 0.8 : 600
    color: colors ? colors.background : "#f3f4f6"
    border.color: colors ? colors.border : "#d1d5db"
    radius: 8
    clip: true

    readonly property color textColor: colors ? colors.text : "#111827"
    readonly property color mutedColor: colors ? colors.mutedText : "#475569"

    InlinePdfDocument {
        id: doc
        data: root.pdfData
    }

    function download() {
        root.downloadRequested(root.filename, root.mimeType)
        if (root.saveWithDialog) saveDialog.open()
    }

    component ToolButton: Button {
        id: control
        implicitHeight: 28
        leftPadding: 12
        rightPadding: 12
        font.pixelSize: 13
        contentItem: Text {
            text: control.text
            font: control.font
            color: control.enabled ? root.textColor : root.mutedColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            color: control.hovered ? (root.colors ? root.colors.buttonHover : "#eef2f7")
                                   : (root.colors ? root.colors.surface : "#ffffff")
            border.color: root.colors ? root.colors.border : "#d1d5db"
        }
    }

    Rectangle {
        id: toolbar
        objectName: "pdf-preview-toolbar"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 1 }
        height: 44
        radius: 8
        color: root.colors ? root.colors.surface : "#ffffff"
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: root.colors ? root.colors.border : "#e5e7eb" }

        Row {
            anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 8
            Text {
                objectName: "pdf-preview-pages"
                anchors.verticalCenter: parent.verticalCenter
                text: doc.pageCountText
                font.pixelSize: 13
                color: root.mutedColor
                width: Math.max(implicitWidth, 40)
            }
            ToolButton {
                objectName: "pdf-preview-zoom-out"
                text: qsTr("缩小")
                enabled: doc.status === InlinePdfDocument.Ready && doc.zoom > 0.5
                onClicked: doc.zoomOut()
            }
            ToolButton {
                objectName: "pdf-preview-zoom-in"
                text: qsTr("放大")
                enabled: doc.status === InlinePdfDocument.Ready && doc.zoom < 4
                onClicked: doc.zoomIn()
            }
            Text {
                objectName: "pdf-preview-zoom"
                anchors.verticalCenter: parent.verticalCenter
                text: doc.zoomText
                font.pixelSize: 13
                color: root.textColor
            }
        }
        ToolButton {
            objectName: "pdf-preview-download"
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            text: qsTr("下载")
            enabled: doc.status !== InlinePdfDocument.Empty && doc.status !== InlinePdfDocument.Loading
            onClicked: root.download()
        }
    }

    Item {
        id: body
        anchors { left: parent.left; right: parent.right; top: toolbar.bottom; bottom: parent.bottom; margins: 1 }

        Text {
            objectName: "pdf-preview-loading"
            visible: doc.status === InlinePdfDocument.Loading
            anchors.centerIn: parent
            text: qsTr("PDF 加载中...")
            font.pixelSize: 13
            color: root.mutedColor
        }

        Column {
            objectName: "pdf-preview-error"
            visible: doc.status === InlinePdfDocument.Failed
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            spacing: 14
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: doc.errorText
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: root.colors && root.colors.dark ? "#fca5a5" : "#b91c1c"
            }
            ToolButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("下载 PDF")
                onClicked: root.download()
            }
        }

        Loader {
            anchors.fill: parent
            active: doc.status === InlinePdfDocument.Ready
            sourceComponent: PdfViewer {
                viewer: doc.viewer
                colors: root.colors
            }
            // The view reports only size changes: give the viewer its first size.
            onLoaded: { item.reportSize(); item.reportArea() }
        }
    }

    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        currentFile: "file:///" + root.filename
        onAccepted: doc.saveTo(selectedFile)
    }
}
