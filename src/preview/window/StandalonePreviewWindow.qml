import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Lumova.Preview.Engine

// `lumova --preview FILE...`: the engine in a window of its own, with the toolbar and
// previous/next among the given files.
ApplicationWindow {
    id: window
    objectName: "standalonePreview"
    required property var files

    width: 1100
    height: 760
    minimumWidth: 480
    minimumHeight: 360
    visible: true
    color: element.viewer.palette.background
    title: {
        const name = element.viewer.currentFile ? element.viewer.currentFile.name : ""
        return name.length > 0 ? name + " — Lumova" : "Lumova"
    }

    FileViewerElement {
        id: element
        anchors.fill: parent
        files: window.files
        theme: "auto"
        toolbar: ({ zoom: true, rotate: true, print: true })
        focus: true
        Keys.onLeftPressed: element.viewer.previous()
        Keys.onRightPressed: element.viewer.next()
    }

    Shortcut {
        sequences: [StandardKey.Close, "Ctrl+W"]
        onActivated: window.close()
    }
    Shortcut {
        sequence: "Escape"
        enabled: window.visibility === Window.FullScreen
        onActivated: window.visibility = Window.Windowed
    }
    Shortcut {
        sequence: StandardKey.Print
        onActivated: element.viewer.print()
    }
}
