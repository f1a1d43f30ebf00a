import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Host

// The application menu inside the window, where the desktop has no global menu bar. The menus and
// their actions come from AppMenu; window shortcuts (close, quit, full screen) are bound here, the
// edit shortcuts stay with the text fields that handle them.
MenuBar {
    id: bar
    objectName: "appMenuBar"
    readonly property bool shown: AppMenu !== null && AppMenu.inWindow && AppMenu.barVisible
    visible: shown
    height: shown ? implicitHeight : 0
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fs(13)

    background: Rectangle {
        implicitHeight: 30
        color: Theme.surface
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
    }
    delegate: MenuBarItem {
        id: barItem
        objectName: "appMenu-" + text
        focusPolicy: Qt.NoFocus
        implicitHeight: 30
        leftPadding: 10
        rightPadding: 10
        contentItem: Text {
            text: barItem.text
            font: barItem.font
            color: Theme.text
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: barItem.highlighted || barItem.hovered ? Theme.surfaceHover : "transparent"
        }
    }

    Instantiator {
        model: bar.shown ? AppMenu.model : []
        delegate: Menu {
            id: menu
            required property var modelData
            title: modelData.title
            implicitWidth: 230
            // Like a native menu, it leaves the keyboard focus (and a selection) where it was.
            focus: false
            topPadding: 4
            bottomPadding: 4
            background: Rectangle {
                implicitWidth: 230
                color: Theme.dark ? Theme.surfaceAlt : Theme.surface
                border.color: Theme.borderStrong
                radius: 8
            }
            Component.onCompleted: {
                for (const entry of modelData.items)
                    menu.addItem(entry.separator ? separator.createObject(bar) : item.createObject(bar, { entry: entry }))
            }
        }
        onObjectAdded: (index, object) => bar.insertMenu(index, object)
        onObjectRemoved: (index, object) => bar.removeMenu(object)
    }

    Component {
        id: item
        MenuItem {
            id: menuItem
            required property var entry
            objectName: "appMenuItem-" + entry.id
            focusPolicy: Qt.NoFocus
            text: entry.action.text
            enabled: entry.action.enabled
            visible: entry.action.visible
            height: visible ? implicitHeight : 0
            implicitHeight: 30
            leftPadding: 14
            rightPadding: 14
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
            onTriggered: entry.action.trigger()
            contentItem: Item {
                implicitHeight: 30
                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: menuItem.text
                    font: menuItem.font
                    color: menuItem.enabled ? Theme.text : Theme.textMuted
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: menuItem.entry.shortcut
                    font: menuItem.font
                    color: Theme.textMuted
                }
            }
            background: Rectangle {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                radius: Theme.radiusSmall
                color: menuItem.highlighted && menuItem.enabled ? Theme.surfaceHover : "transparent"
            }
        }
    }
    Component {
        id: separator
        MenuSeparator {
            topPadding: 4
            bottomPadding: 4
            leftPadding: 10
            rightPadding: 10
            contentItem: Rectangle { implicitHeight: 1; color: Theme.border }
        }
    }

    // Window shortcuts of the menu's items; the edit items' keys belong to the focused field.
    Instantiator {
        model: AppMenu !== null && AppMenu.inWindow ? AppMenu.model : []
        delegate: Instantiator {
            required property var modelData
            model: modelData.items.filter(e => !e.separator && e.standardKey > 0 && e.id !== "undo" && e.id !== "redo"
                                          && e.id !== "cut" && e.id !== "copy" && e.id !== "paste" && e.id !== "select-all")
            delegate: Shortcut {
                required property var modelData
                sequences: [modelData.standardKey]
                context: Qt.ApplicationShortcut
                enabled: modelData.action.enabled
                onActivated: modelData.action.trigger()
            }
        }
    }
}
