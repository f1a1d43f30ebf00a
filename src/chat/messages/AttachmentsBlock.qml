import QtQuick
import Lumova.Ui
import Lumova.Chat

// The user's attachments of a message, wrapping in a row: pictures, media tiles and file cards.
Flow {
    id: block
    objectName: "attachmentsBlock"
    property var attachments: []
    property string conversationId
    property real maxWidth: 600
    signal menuRequested(string kind, var item, real sceneX, real sceneY)
    spacing: 8

    readonly property real naturalWidth: {
        let w = 0
        for (let i = 0; i < views.count; ++i) {
            const v = views.itemAt(i)
            if (v) w += v.width + (i > 0 ? spacing : 0)
        }
        return Math.min(maxWidth, w)
    }

    // The message's pictures, in order, for the gallery.
    readonly property var images: MessageActions
        ? (attachments || []).map(a => MessageActions.attachmentView(a, conversationId))
                             .filter(v => v.kind === "image").map(v => ({ src: v.imageSource || "", name: v.name || "" }))
        : []

    Repeater {
        id: views
        model: block.attachments
        AttachmentView {
            required property var modelData
            attachment: modelData
            conversationId: block.conversationId
            images: block.images
            maxWidth: block.maxWidth
            onMenuRequested: (kind, item, x, y) => block.menuRequested(kind, item, x, y)
        }
    }
}
