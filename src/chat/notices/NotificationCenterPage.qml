import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Lumova.Ui
import Lumova.Chat

// The notification centre over the whole chat page: header, categories (a column when wide, tabs
// when narrow), the list with its paging marker, and the detail view.
Rectangle {
    id: page
    objectName: "notificationCenter"
    color: Theme.bg

    readonly property bool wide: width >= 640
    readonly property bool inDetail: NotificationCenter.detailOpen
    // Room for the window buttons where the page draws under the title bar.
    readonly property int headerPadding: Qt.platform.os === "osx"
                                         && page.Window.window
                                         && page.Window.window.visibility !== Window.FullScreen ? 80 : 20

    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }
    Keys.onEscapePressed: page.inDetail ? NotificationCenter.backToList() : NotificationCenter.close()
    Component.onCompleted: forceActiveFocus()

    // ---- header
    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: Theme.surface
        WindowDragArea { anchors.fill: parent }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: page.headerPadding - (page.inDetail ? 8 : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            HeaderButton {
                objectName: "notificationBack"
                visible: page.inDetail
                iconName: "chevron"
                iconRotation: 180
                tip: qsTr("返回")
                onClicked: NotificationCenter.backToList()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: page.inDetail ? qsTr("消息详情") : qsTr("通知中心")
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(16)
                font.weight: Font.DemiBold
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            AbstractButton {
                id: markAll
                objectName: "notificationMarkAll"
                visible: !page.inDetail
                enabled: NotificationCenter.hasUnread
                anchors.verticalCenter: parent.verticalCenter
                hoverEnabled: true
                implicitWidth: markAllLabel.implicitWidth + 20
                implicitHeight: 30
                onClicked: NotificationCenter.markAllRead()
                background: Rectangle {
                    radius: 8
                    color: markAll.enabled && markAll.hovered ? Theme.accentSoft : "transparent"
                }
                contentItem: Text {
                    id: markAllLabel
                    text: qsTr("全部已读")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: markAll.enabled ? Theme.accent : Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                }
            }
            HeaderButton {
                objectName: "notificationClose"
                iconName: "close"
                tip: qsTr("关闭")
                onClicked: NotificationCenter.close()
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }

    // ---- categories
    Rectangle {
        id: categoryPane
        anchors.top: header.bottom
        anchors.left: parent.left
        width: page.wide ? 176 : parent.width
        height: page.wide ? parent.height - header.height : 46
        visible: !page.inDetail
        color: page.wide ? Theme.surface : Theme.bg

        // A column when wide; a row of tabs when narrow, scrolled sideways when it does not fit.
        ListView {
            id: categoryList
            anchors.fill: parent
            anchors.margins: page.wide ? 10 : 0
            anchors.leftMargin: page.wide ? 10 : 12
            anchors.rightMargin: page.wide ? 10 : 12
            anchors.topMargin: page.wide ? 12 : 7
            anchors.bottomMargin: page.wide ? 10 : 7
            orientation: page.wide ? ListView.Vertical : ListView.Horizontal
            spacing: page.wide ? 2 : 4
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: page.wide ? contentHeight > height : contentWidth > width
            model: NotificationCenter.categories
            delegate: AbstractButton {
                id: tab
                required property var modelData
                readonly property bool current: NotificationCenter.category === modelData.key
                objectName: "notificationCategory-" + modelData.key
                width: page.wide ? categoryList.width : implicitWidth
                implicitWidth: tabLabel.implicitWidth + (tabBadge.visible ? tabBadge.width + 6 : 0) + 22
                height: page.wide ? 38 : 32
                hoverEnabled: true
                onClicked: NotificationCenter.selectCategory(modelData.key)
                background: Rectangle {
                    radius: 8
                    color: tab.current ? Theme.accentSoft : tab.hovered ? Theme.surfaceHover : "transparent"
                }
                contentItem: Item {
                    Text {
                        id: tabLabel
                        anchors.left: parent.left
                        anchors.leftMargin: 11
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.modelData.label
                        color: tab.current ? Theme.accent : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(13)
                        font.weight: tab.current ? Font.DemiBold : Font.Normal
                    }
                    Rectangle {
                        id: tabBadge
                        objectName: "notificationBadge-" + tab.modelData.key
                        visible: tab.modelData.badge.length > 0
                        x: page.wide ? parent.width - width - 10 : tabLabel.x + tabLabel.width + 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(18, badgeText.implicitWidth + 10)
                        height: 18
                        radius: 9
                        color: Theme.danger
                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: tab.modelData.badge
                            color: "white"
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fs(11)
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
        }
        Rectangle {  // divider towards the list
            visible: true
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: page.wide ? 1 : parent.width
            height: page.wide ? parent.height : 1
            color: Theme.border
        }
    }

    // ---- list
    Item {
        id: listPane
        anchors.top: page.wide ? header.bottom : categoryPane.bottom
        anchors.left: page.wide ? categoryPane.right : parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !page.inDetail

        Column {
            anchors.centerIn: parent
            visible: NotificationCenter.loading
            spacing: 10
            Spinner { anchors.horizontalCenter: parent.horizontalCenter; size: 22 }
            Text {
                text: qsTr("加载中...")
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
            }
        }
        Text {
            objectName: "notificationError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            visible: !NotificationCenter.loading && NotificationCenter.error.length > 0
            text: NotificationCenter.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(14)
        }
        Text {
            anchors.centerIn: parent
            visible: !NotificationCenter.loading && NotificationCenter.error.length === 0 && list.count === 0
            text: qsTr("该分类下暂无通知")
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(14)
        }

        ListView {
            id: list
            objectName: "notificationList"
            anchors.fill: parent
            anchors.topMargin: 4
            visible: !NotificationCenter.loading && NotificationCenter.error.length === 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: NotificationCenter.items
            ScrollBar.vertical: ScrollBar {}
            delegate: NotificationRow {
                width: ListView.view.width
                onClicked: NotificationCenter.openRow(index)
            }
            footer: Item {
                objectName: "notificationPagingMarker"
                width: ListView.view ? ListView.view.width : 0
                height: 52
                // An empty category shows its own text: the marker then only shows the spinner.
                visible: list.count > 0 || NotificationCenter.loadingMore
                Spinner {
                    anchors.centerIn: parent
                    visible: NotificationCenter.loadingMore
                    size: 18
                }
                Text {
                    anchors.centerIn: parent
                    visible: !NotificationCenter.loadingMore
                    text: NotificationCenter.pagingText
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                }
            }

            // The marker within 120 px of the visible area loads the next page.
            function checkPaging() {
                if (!visible || !footerItem) return
                if (footerItem.y - contentY < height + 120) NotificationCenter.loadMore()
            }
            onContentYChanged: checkPaging()
            onContentHeightChanged: checkPaging()
            onHeightChanged: checkPaging()
            onVisibleChanged: checkPaging()
            Connections {
                target: NotificationCenter
                function onLoadingChanged() { Qt.callLater(list.checkPaging) }
                function onCategoryChanged() { Qt.callLater(list.checkPaging) }
            }
        }
    }

    // ---- detail
    Loader {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: page.inDetail
        sourceComponent: NotificationDetail {}
    }

    component HeaderButton: AbstractButton {
        id: button
        property string iconName
        property real iconRotation: 0
        property string tip
        width: 32
        height: 32
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: tip
        background: Rectangle { radius: 8; color: button.hovered ? Theme.surfaceHover : "transparent" }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                name: button.iconName
                size: 18
                rotation: button.iconRotation
            }
        }
    }
}
