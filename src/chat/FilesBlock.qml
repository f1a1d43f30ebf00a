import QtQuick
import Lumova.Ui
import Lumova.Chat

// The files the agent delivered with a message, one row each: name and size.
Column {
    id: block
    objectName: "filesBlock"
    property var files: []
    property real maxWidth: 600
    spacing: 6

    readonly property real naturalWidth: {
        let w = 0
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row) w = Math.max(w, row.implicitWidth)
        }
        return Math.min(maxWidth, w)
    }

    Repeater {
        id: rows
        model: block.files
        FileChip {
            required property var modelData
            maxWidth: Math.min(block.maxWidth, 360)
            kind: String(modelData.mimeType || "").startsWith("image/") ? "image" : "file"
            name: modelData.filename || ""
            detail: MessageFormat.fileSizeText(modelData)
        }
    }
}
