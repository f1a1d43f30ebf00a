import QtQuick
import QtQuick.Layouts
import Lumova.Preview.Engine

// The preview engine as a UI element (ofv-root): toolbar, status line and viewport. Changing any
// option re-creates the engine's state; the default renderers are every registered one.
Rectangle {
    id: root
    objectName: "ofv-root"

    property alias files: viewer.files
    property alias initialIndex: viewer.initialIndex
    property alias plugins: viewer.plugins
    property alias toolbar: viewer.toolbar
    property alias fit: viewer.fit
    property alias fallback: viewer.fallback
    property alias zoom: viewer.zoom
    property alias theme: viewer.theme
    property alias locale: viewer.locale
    property alias messages: viewer.messages
    readonly property alias viewer: viewer
    readonly property alias currentIndex: viewer.currentIndex

    signal loaded(var file)
    signal failed(string error, var file)
    signal unsupported(var file)
    signal fullscreenToggled()

    implicitWidth: 800
    implicitHeight: 600
    color: viewer.palette.background

    FileViewer {
        id: viewer
        viewport: viewportItem
        onLoaded: file => root.loaded(file)
        onFailed: (error, file) => root.failed(error, file)
        onUnsupported: file => root.unsupported(file)
        // Asks where to save with the system's dialog (a caller may handle the signal instead).
        onDownloadRequested: file => viewer.chooseTargetAndSave()
        onFullscreenRequested: {
            const w = root.Window.window
            if (w) w.visibility = w.visibility === Window.FullScreen ? Window.Windowed : Window.FullScreen
            root.fullscreenToggled()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PreviewToolbarBar {
            Layout.fillWidth: true
            visible: viewer.toolbarModel.enabled
            toolbar: viewer.toolbarModel
            palette: viewer.palette
        }

        Rectangle {
            id: status
            objectName: "ofv-status"
            Layout.fillWidth: true
            visible: viewer.statusText.length > 0
            implicitHeight: 34
            color: viewer.statusIsError ? (viewer.dark ? "#3f1d1d" : "#fef2f2") : viewer.palette.mutedSurface
            Rectangle {
                anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
                height: 1
                color: viewer.palette.border
            }
            Text {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: viewer.statusText
                font.pixelSize: 13
                color: viewer.statusIsError ? (viewer.dark ? "#fca5a5" : "#b91c1c") : viewer.palette.mutedText
            }
        }

        Item {
            id: viewportItem
            objectName: "ofv-viewport"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
        }
    }
}
