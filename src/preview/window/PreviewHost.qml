import QtQuick
import Lumova.Preview.Engine
import Lumova.Preview.Window

// Where preview windows open inside the main window: over everything else, one above the other
// (an archive entry opens above its archive). Opens on PreviewRequests.previewRequested.
Item {
    id: host
    objectName: "previewHost"
    property bool dark: false
    // The open windows, bottom first.
    property var windows: []
    readonly property bool open: windows.length > 0
    readonly property var topWindow: open ? windows[windows.length - 1] : null

    anchors.fill: parent
    visible: open

    // properties: filename, mimeType, previewBlob, fileSize, localFile, data, sourceUrl,
    // fallbackUrls, imageGroup, downloadHandler, openNativeHandler.
    function show(properties) {
        const p = properties || {}
        const props = { dark: Qt.binding(() => host.dark) }
        for (const key of ["filename", "mimeType", "previewBlob", "fileSize", "localFile", "sourceUrl",
                           "fallbackUrls", "imageGroup", "downloadHandler", "openNativeHandler"]) {
            if (p[key] !== undefined && p[key] !== null) props[key] = p[key]
        }
        if (p.data) props.fileData = p.data
        const win = windowComponent.createObject(host, props)
        if (!win) return null
        win.closeRequested.connect(() => host.close(win))
        win.openNested.connect((nested) => host.show(nested))
        host.windows = host.windows.concat([win])
        win.forceActiveFocus()
        return win
    }
    function close(win) {
        const at = host.windows.indexOf(win)
        if (at < 0) return
        // Closing a window closes what was opened above it too.
        const gone = host.windows.slice(at)
        host.windows = host.windows.slice(0, at)
        for (const w of gone) w.destroy()
        if (host.topWindow) host.topWindow.forceActiveFocus()
    }
    function closeAll() { if (host.open) host.close(host.windows[0]) }

    Connections {
        target: PreviewRequests
        function onPreviewRequested(properties) { host.show(properties) }
    }

    Component {
        id: windowComponent
        PreviewWindow {}
    }
}
