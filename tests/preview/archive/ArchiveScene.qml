// The archive browser test scene (tst_archivebrowser.cpp fills in %1 type, %2 name, %3 path).
import QtQuick
import QtQuick.Window
import Lumova.Ui
import Lumova.Preview.Engine
import Lumova.Preview.Archive

Window {
    id: win
    width: 980
    height: 620
    visible: true
    color: Theme.bg
    property string opened
    property string openedName
    property string openedType
    property var toasts: []

    // Loaded by address, as the preview window loads it.
    Loader {
        id: loader
        anchors.fill: parent
        source: "qrc:/qt/qml/Lumova/Preview/Archive/%1.qml"
        onLoaded: {
            item.objectName = "browser"
            item.filename = "%2"
            item.localPath = "%3"
        }
        Connections {
            target: loader.item
            function onOpenEntry(path, name, mimeType) {
                win.opened = path
                win.openedName = name
                win.openedType = mimeType
            }
            function onToast(text) { win.toasts = win.toasts.concat([text]) }
        }
    }

    // Stands in for the nested preview window the preview window opens.
    Rectangle {
        anchors.fill: parent
        visible: win.opened.length > 0
        color: Theme.overlay
        Rectangle {
            anchors.fill: parent
            anchors.margins: 36
            radius: Theme.radius
            color: Theme.surface
            clip: true
            Text {
                id: title
                x: 18
                height: 48
                verticalAlignment: Text.AlignVCenter
                text: win.openedName
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
            FileViewerElement {
                anchors.top: title.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                files: win.opened.length > 0 ? ["file://" + win.opened] : []
                theme: Theme.dark ? "dark" : "light"
            }
        }
    }
}
