import QtQuick

// The file-type icon of the preview window: a folded sheet in the type's colour with its label.
Item {
    id: icon
    // PreviewController.iconKind: html, pdf, doc, xls, ppt, md, txt, csv, json, xml, image, archive, file
    property string kind: "file"
    property real size: 18

    readonly property var look: ({
        html: ["#e8590c", "HTML"], pdf: ["#e03131", "PDF"], doc: ["#1c7ed6", "DOC"],
        xls: ["#2f9e44", "XLS"], ppt: ["#f76707", "PPT"], md: ["#495057", "MD"],
        txt: ["#868e96", "TXT"], csv: ["#2b8a3e", "CSV"], json: ["#7048e8", "{ }"],
        xml: ["#0c8599", "XML"], image: ["#ae3ec9", "IMG"], archive: ["#f59f00", "ZIP"],
        file: ["#748ffc", ""] })
    readonly property color tint: (look[kind] || look.file)[0]
    readonly property string label: (look[kind] || look.file)[1]

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: icon.size * 0.1
        anchors.rightMargin: icon.size * 0.1
        radius: Math.max(2, icon.size * 0.12)
        color: icon.tint
        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            width: icon.size * 0.28
            height: width
            color: Qt.lighter(icon.tint, 1.45)
        }
        Text {
            anchors.centerIn: parent
            anchors.verticalCenterOffset: icon.size * 0.08
            visible: icon.size >= 28 && icon.label.length > 0
            text: icon.label
            color: "white"
            font.pixelSize: Math.round(icon.size * 0.22)
            font.bold: true
        }
    }
}
