import QtQuick
import Lumova.Ui
import Lumova.Chat

// One of the user's attachments inside a bubble: a picture (at most 360 × 400), an audio or video
// tile, or a file card. Sources and types come from MessageActions.attachmentView.
Item {
    id: view
    objectName: "attachmentView"
    property var attachment: ({})
    property string conversationId
    property real maxWidth: 360
    signal menuRequested(string kind, var item, real sceneX, real sceneY)

    readonly property var info: MessageActions ? MessageActions.attachmentView(attachment, conversationId)
                                               : ({ kind: "file", name: attachment.name || "",
                                                    mimeType: attachment.mimeType || "", data: "", url: "" })
    property var images: []
    readonly property var menuItem: ({ name: info.name, mime: info.mimeType, data: info.data || "", url: info.url || "",
                                       fileSize: info.size > 0 ? info.size : -1, localFile: info.localFile || "",
                                       fallbackUrls: info.fallbackUrls || [], imageSource: info.imageSource || "",
                                       images: view.images })
    readonly property real naturalWidth: loader.item ? loader.item.width : 0

    width: naturalWidth
    height: loader.item ? loader.item.height : 0
    implicitWidth: width
    implicitHeight: height

    Loader {
        id: loader
        sourceComponent: view.info.kind === "file" ? fileCard : tile
    }
    Component {
        id: tile
        MediaTile {
            kind: view.info.kind === "image" ? "image"
                : String(view.info.mimeType).startsWith("audio/") ? "audio" : "video"
            name: view.info.name
            source: view.info.imageSource || ""
            menuItem: view.menuItem
            maxWidth: Math.min(360, view.maxWidth)
            maxHeight: 400
            onMenuRequested: (x, y) => view.menuRequested(kind === "image" ? "image" : "media", view.menuItem, x, y)
        }
    }
    Component {
        id: fileCard
        FileCard {
            maxWidth: Math.min(360, view.maxWidth)
            file: ({ name: view.info.name, mimeType: view.info.mimeType, data: view.info.data || "",
                     url: view.info.url || "", kind: "file", size: view.info.size,
                     localFile: view.info.localFile || "", fallbackUrls: view.info.fallbackUrls || [],
                     sizeText: view.info.size >= 0 ? MessageFormat.sizeText(view.info.size) : "",
                     archive: MessageMenus.isArchive(view.info.name) })
            onMenuRequested: (x, y) => view.menuRequested("file", view.menuItem, x, y)
        }
    }
}
