import QtQuick
import QtQuick.Controls.Basic

// The fallback and encrypted-file cards (ofv-fallback / ofv-encrypted): a centred card with a
// bold title, an optional line, a definition list and a download link.
Item {
    id: root
    objectName: encrypted ? "ofv-encrypted" : "ofv-fallback"

    property string title
    property string line
    property var rows: []
    property string downloadText
    property bool focusDownload: false
    property bool encrypted: false
    property var palette
    // Rich-text forms of the searchable segments (title, [line], row labels and values, link)
    // while a search shows matches.
    property var highlightedSegments: []
    property bool searching: false

    signal downloadRequested()

    readonly property int lineOffset: line.length > 0 ? 1 : 0
    function segmentText(index, plain) {
        return searching && index < highlightedSegments.length ? highlightedSegments[index] : plain
    }
    readonly property int textFormatNow: searching ? Text.RichText : Text.PlainText

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 460)
        height: column.implicitHeight + 56
        radius: 12
        color: root.palette ? root.palette.surface : "#ffffff"
        border.color: root.palette ? root.palette.border : "#d1d5db"

        Column {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 28
            spacing: 14

            Rectangle {
                width: 44; height: 44; radius: 10
                anchors.horizontalCenter: parent.horizontalCenter
                color: root.palette ? root.palette.mutedSurface : "#f8fafc"
                border.color: root.palette ? root.palette.border : "#d1d5db"
                Canvas {
                    anchors.centerIn: parent
                    width: 22; height: 26
                    property color stroke: root.palette ? root.palette.mutedText : "#475569"
                    property bool lock: root.encrypted
                    onStrokeChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.strokeStyle = stroke
                        ctx.lineWidth = 1.6
                        ctx.lineJoin = "round"
                        if (lock) {
                            ctx.strokeRect(2.5, 11.5, 17, 13)
                            ctx.beginPath()
                            ctx.moveTo(6.5, 11.5); ctx.lineTo(6.5, 7)
                            ctx.arc(11, 7, 4.5, Math.PI, 0)
                            ctx.lineTo(15.5, 11.5)
                            ctx.stroke()
                            ctx.beginPath(); ctx.moveTo(11, 16.5); ctx.lineTo(11, 19.5); ctx.stroke()
                        } else {
                            ctx.beginPath()
                            ctx.moveTo(2, 1); ctx.lineTo(14, 1); ctx.lineTo(20, 7); ctx.lineTo(20, 25)
                            ctx.lineTo(2, 25); ctx.closePath(); ctx.stroke()
                            ctx.beginPath(); ctx.moveTo(14, 1); ctx.lineTo(14, 7); ctx.lineTo(20, 7); ctx.stroke()
                            ctx.beginPath(); ctx.moveTo(6, 13); ctx.lineTo(16, 13)
                            ctx.moveTo(6, 17); ctx.lineTo(16, 17); ctx.moveTo(6, 21); ctx.lineTo(12, 21); ctx.stroke()
                        }
                    }
                }
            }

            Text {
                objectName: "ofv-fallback-title"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.bold: true
                color: root.palette ? root.palette.text : "#111827"
                textFormat: root.textFormatNow
                text: root.segmentText(0, root.title)
            }
            Text {
                visible: root.line.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: root.palette ? root.palette.mutedText : "#475569"
                textFormat: root.textFormatNow
                text: root.segmentText(1, root.line)
            }

            Rectangle {
                objectName: root.encrypted ? "ofv-encrypted-meta" : "ofv-fallback-meta"
                visible: root.rows.length > 0
                width: parent.width
                height: meta.implicitHeight + 20
                radius: 8
                color: root.palette ? root.palette.mutedSurface : "#f8fafc"
                Column {
                    id: meta
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 2
                    Repeater {
                        model: root.rows
                        // One definition: label and value share a baseline (CJK and Latin faces
                        // differ in height).
                        Item {
                            required property var modelData
                            required property int index
                            width: meta.width
                            height: Math.max(26, value.y + value.implicitHeight + 4)
                            Text {
                                id: label
                                width: 64
                                y: 18 - baselineOffset   // every row's baseline at 18 px
                                font.pixelSize: 13
                                color: root.palette ? root.palette.mutedText : "#475569"
                                textFormat: root.textFormatNow
                                text: root.segmentText(1 + root.lineOffset + parent.index * 2, parent.modelData.label)
                            }
                            Text {
                                id: value
                                x: 80
                                width: parent.width - 80
                                y: 18 - baselineOffset
                                font.pixelSize: 13
                                wrapMode: Text.WrapAnywhere
                                color: root.palette ? root.palette.text : "#111827"
                                textFormat: root.textFormatNow
                                text: root.segmentText(2 + root.lineOffset + parent.index * 2, parent.modelData.value)
                            }
                        }
                    }
                }
            }

            Button {
                id: download
                objectName: "ofv-fallback-download"
                anchors.horizontalCenter: parent.horizontalCenter
                focus: root.focusDownload
                Accessible.name: root.downloadText
                onClicked: root.downloadRequested()
                contentItem: Text {
                    text: root.segmentText(1 + root.lineOffset + root.rows.length * 2, root.downloadText)
                    textFormat: root.textFormatNow
                    font.pixelSize: 14
                    color: "#ffffff"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 132
                    implicitHeight: 36
                    radius: 8
                    color: download.down ? "#1d4ed8" : (download.hovered ? "#2563eb" : "#3b82f6")
                    border.width: download.activeFocus ? 2 : 0
                    border.color: "#93c5fd"
                }
            }
        }
    }

    Component.onCompleted: if (focusDownload) download.forceActiveFocus()
}
