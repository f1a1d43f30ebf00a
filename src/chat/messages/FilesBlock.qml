import QtQuick
import Lumova.Ui
import Lumova.Chat

// The files the agent delivered with a message: pictures and videos in a two-column grid, every
// other file as its own card.
Column {
    id: block
    objectName: "filesBlock"
    property var files: []
    property real maxWidth: 600
    signal menuRequested(string kind, var item, real sceneX, real sceneY)
    spacing: 8

    readonly property var views: (files || []).map(f => MessageActions ? MessageActions.fileView(f)
                                                   : ({ kind: "file", name: f.filename || "", mimeType: f.mimeType || "",
                                                        sizeText: MessageFormat.fileSizeText(f) }))
    readonly property var media: views.filter(v => v.kind === "image" || v.kind === "video")
    readonly property var others: views.filter(v => v.kind !== "image" && v.kind !== "video")
    readonly property real tileWidth: Math.floor(Math.min(200, (maxWidth - grid.columnSpacing) / 2))
    readonly property real naturalWidth: Math.min(maxWidth, Math.max(media.length > 1 ? 2 * tileWidth + grid.columnSpacing
                                                                     : media.length === 1 ? tileWidth : 0,
                                                                     others.length > 0 ? 360 : 0))

    // The message's pictures, in order, for the gallery.
    readonly property var images: media.filter(v => v.kind === "image").map(v => ({ src: v.imageSource || "", name: v.name || "" }))

    function itemOf(v) {
        return { name: v.name, mime: v.mimeType, data: v.data || "", url: v.url || "",
                 fileSize: v.size > 0 ? v.size : -1, imageSource: v.imageSource || "", images: block.images }
    }

    Grid {
        id: grid
        objectName: "filesGrid"
        visible: block.media.length > 0
        columns: 2
        columnSpacing: 8
        rowSpacing: 8
        Repeater {
            model: block.media
            MediaTile {
                required property var modelData
                objectName: "deliveredTile"
                kind: modelData.kind
                name: modelData.name
                source: modelData.imageSource || ""
                poster: modelData.poster || ""
                menuItem: block.itemOf(modelData)
                cover: true
                tileWidth: block.tileWidth
                onMenuRequested: (x, y) => block.menuRequested(modelData.kind === "image" ? "image" : "media",
                                                               block.itemOf(modelData), x, y)
            }
        }
    }

    Repeater {
        model: block.others
        FileCard {
            required property var modelData
            file: modelData
            maxWidth: block.maxWidth
            onMenuRequested: (x, y) => block.menuRequested(modelData.kind === "audio" ? "media" : "file",
                                                           block.itemOf(modelData), x, y)
        }
    }
}
