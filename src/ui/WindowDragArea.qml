import QtQuick

// A top bar's empty area that moves the window where the page is drawn under a hidden title bar
// (macOS); a double click there zooms the window, as the title bar would. Elsewhere the system's
// title bar does this and the area does nothing. Put it under the bar's controls (z: -1).
Item {
    id: area
    objectName: "windowDragArea"
    readonly property bool active: Qt.platform.os === "osx"

    DragHandler {
        target: null
        enabled: area.active
        onActiveChanged: if (active && area.Window.window) area.Window.window.startSystemMove()
    }
    TapHandler {
        enabled: area.active
        onDoubleTapped: {
            const w = area.Window.window
            if (!w) return
            if (w.visibility === Window.Maximized) w.showNormal()
            else w.showMaximized()
        }
    }
}
