import QtQuick
import Lumova.Ui
import Lumova.Chat

// The user's attachments of a message, wrapping in a row: name and size.
Flow {
    id: block
    objectName: "attachmentsBlock"
    property var attachments: []
    property real maxWidth: 600
    spacing: 8

    readonly property real naturalWidth: {
        let w = 0
        for (let i = 0; i < chips.count; ++i) {
            const chip = chips.itemAt(i)
            if (chip) w += chip.implicitWidth + (i > 0 ? spacing : 0)
        }
        return Math.min(maxWidth, w)
    }

    Repeater {
        id: chips
        model: block.attachments
        FileChip {
            required property var modelData
            maxWidth: Math.min(block.maxWidth, 320)
            kind: modelData.type === "image" || String(modelData.mimeType || "").startsWith("image/")
                  ? "image" : "paperclip"
            name: modelData.name || ""
            detail: modelData.size !== undefined ? MessageFormat.sizeText(modelData.size) : ""
        }
    }
}
