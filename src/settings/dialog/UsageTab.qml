import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Charts
import Lumova.Settings.Dialog

// Tokens, credits and requests for today and a chosen period, the year of activity, the model
// trend and the consumption by capability.
Flickable {
    id: root
    objectName: "usageTab"
    contentHeight: column.implicitHeight + 48
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}
    Component.onCompleted: UsageController.open()

    readonly property int cardColumns: column.width >= 700 ? 5 : column.width >= 420 ? 3 : 2
    readonly property real cardWidth: (column.width - (cardColumns - 1) * 10) / cardColumns

    component SectionTitle: Row {
        property string text
        property string iconName
        spacing: 8
        Icon { anchors.verticalCenter: parent.verticalCenter; name: parent.iconName; size: 16; color: Theme.accent }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.text
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(14)
            font.weight: Font.DemiBold
        }
    }
    component Cards: Grid {
        id: cards
        property var cards: []
        property real cardWidth: 100
        spacing: 10
        Repeater {
            model: cards.cards
            delegate: StatCard {
                required property var modelData
                width: cards.cardWidth
                data_: modelData
            }
        }
    }

    component Cells: Item {
        id: cells
        property var values: []
        property bool header: false
        property string kind: ""
        property real rowWidth: 300
        width: rowWidth
        height: 40
        readonly property real numberWidth: Math.min(120, width * 0.22)
        Rectangle {
            visible: cells.kind.length > 0
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 8; height: 8; radius: 4
            color: cells.kind === "llm" ? "#2483F0" : cells.kind === "tool" ? "#f59e0b" : "#10b981"
        }
        Text {
            x: cells.kind.length > 0 ? 32 : 16
            width: parent.width - 3 * cells.numberWidth - x - 16
            anchors.verticalCenter: parent.verticalCenter
            text: cells.values[0] || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: cells.header ? Theme.textMuted : Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(cells.header ? 12 : 13)
        }
        Repeater {
            model: 3
            delegate: Text {
                required property int index
                x: cells.width - 16 - (3 - index) * cells.numberWidth
                width: cells.numberWidth
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: cells.values[index + 1] || ""
                elide: Text.ElideLeft
                color: cells.header ? Theme.textMuted : Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(cells.header ? 12 : 13)
            }
        }
        Rectangle { anchors.bottom: parent.bottom; x: 16; width: parent.width - 32; height: 1; color: Theme.border; visible: cells.header }
    }

    Column {
        id: column
        width: Math.min(900, root.width - 40)
        x: (root.width - width) / 2
        y: 24
        spacing: 18

        Item {
            width: parent.width
            height: 32
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("用量统计")
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(16)
                    font.weight: Font.DemiBold
                }
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: UsageController.loading && UsageController.hasData
                    size: 14
                }
            }
            AbstractButton {
                id: refresh
                objectName: "usageRefresh"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                hoverEnabled: true
                onClicked: UsageController.refresh()
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: qsTr("刷新")
                background: Rectangle { radius: 8; color: refresh.hovered ? Theme.surfaceHover : "transparent" }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "refresh"; size: 16 } }
            }
        }

        Row {
            objectName: "usageLoading"
            visible: UsageController.loading && !UsageController.hasData
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Spinner { anchors.verticalCenter: parent.verticalCenter; size: 16 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("数据统计中，请稍后...")
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(13)
            }
        }
        Text {
            objectName: "usageError"
            visible: !UsageController.loading && !UsageController.hasData && UsageController.error.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: UsageController.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(13)
        }

        Column {
            objectName: "usageContent"
            visible: UsageController.hasData
            width: parent.width
            spacing: 22

            Column {
                width: parent.width
                spacing: 10
                SectionTitle { text: qsTr("今日"); iconName: "sun" }
                Cards { objectName: "todayCards"; cards: UsageController.todayCards; columns: root.cardColumns; cardWidth: root.cardWidth }
            }

            Column {
                width: parent.width
                spacing: 10
                SectionTitle { text: qsTr("累计"); iconName: "chart" }
                Flow {
                    width: parent.width
                    spacing: 8
                    Segmented {
                        namePrefix: "usageChip_"
                        current: UsageController.hasCustomRange ? "" : UsageController.chip
                        options: [{ value: "all", label: qsTr("全部") }, { value: "7d", label: qsTr("近7日") },
                                  { value: "30d", label: qsTr("近30日") }, { value: "year", label: qsTr("今年") }]
                        onChosen: (value) => UsageController.selectChip(value)
                    }
                    RangePicker {}
                }
                Cards { objectName: "periodCards"; cards: UsageController.periodCards; columns: root.cardColumns; cardWidth: root.cardWidth }
            }

            Column {
                width: parent.width
                spacing: 10
                Item {
                    width: parent.width
                    height: 32
                    SectionTitle { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Token 活动"); iconName: "activity" }
                    Segmented {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        namePrefix: "activityView_"
                        current: UsageController.activityView
                        options: [{ value: "daily", label: qsTr("每日") }, { value: "weekly", label: qsTr("每周") },
                                  { value: "cumulative", label: qsTr("累计") }]
                        onChosen: (value) => UsageController.activityView = value
                    }
                }
                Rectangle {
                    width: parent.width
                    height: UsageController.activityView === "daily" ? heatColumn.implicitHeight + 28 : 240
                    radius: Theme.radius
                    color: Theme.surface
                    border.color: Theme.border
                    Column {
                        id: heatColumn
                        visible: UsageController.activityView === "daily"
                        x: 14
                        y: 14
                        width: parent.width - 28
                        spacing: 10
                        Flickable {
                            id: heatScroll
                            width: parent.width
                            height: heat.implicitHeight
                            contentWidth: heat.implicitWidth
                            flickableDirection: Flickable.HorizontalFlick
                            boundsBehavior: Flickable.StopAtBounds
                            clip: true
                            HeatMapItem {
                                id: heat
                                objectName: "heatMap"
                                width: implicitWidth
                                height: implicitHeight
                                source: UsageController
                                emptyColor: Theme.surfaceAlt
                                labelColor: Theme.textMuted
                                fontFamily: Theme.fontFamily
                                // After loading the newest days are in view.
                                onColumnsChanged: heatScroll.contentX = Math.max(0, heat.implicitWidth - heatScroll.width)
                                ToolTip.visible: hoverText.length > 0
                                ToolTip.text: hoverText
                                ToolTip.delay: 0
                            }
                            onWidthChanged: contentX = Math.max(0, heat.implicitWidth - width)
                        }
                        Row {
                            anchors.right: parent.right
                            spacing: 4
                            Text { text: qsTr("少"); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fs(11) }
                            Rectangle { width: 11; height: 11; radius: 2; color: Theme.surfaceAlt; anchors.verticalCenter: parent.verticalCenter }
                            Repeater {
                                model: [0.18, 0.38, 0.62, 0.88]
                                delegate: Rectangle {
                                    required property real modelData
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 11; height: 11; radius: 2
                                    color: Qt.rgba(36 / 255, 131 / 255, 240 / 255, modelData)
                                }
                            }
                            Text { text: qsTr("多（近一年，按天）"); color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: Theme.fs(11) }
                        }
                    }
                    ChartItem {
                        objectName: "activityChart"
                        visible: UsageController.activityView !== "daily"
                        anchors.fill: parent
                        anchors.margins: 6
                        option: UsageController.activityView === "weekly" ? UsageController.weeklyOption
                                                                          : UsageController.cumulativeOption
                        dark: Theme.dark
                        surfaceColor: Theme.surface
                        fontFamily: Theme.fontFamily
                    }
                }
            }

            Column {
                visible: UsageController.showTrend
                width: parent.width
                spacing: 10
                Item {
                    width: parent.width
                    height: 32
                    SectionTitle { anchors.verticalCenter: parent.verticalCenter; text: qsTr("Token 趋势"); iconName: "chart" }
                    Segmented {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        namePrefix: "trendDays_"
                        current: UsageController.trendDays
                        options: [{ value: 7, label: qsTr("近7日") }, { value: 30, label: qsTr("近30日") }]
                        onChosen: (value) => UsageController.trendDays = value
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 260
                    radius: Theme.radius
                    color: Theme.surface
                    border.color: Theme.border
                    ChartItem {
                        objectName: "trendChart"
                        anchors.fill: parent
                        anchors.margins: 6
                        option: UsageController.trendOption
                        dark: Theme.dark
                        surfaceColor: Theme.surface
                        fontFamily: Theme.fontFamily
                    }
                }
                Text {
                    text: qsTr("各模型每日 Token 消耗（万），点击图例可切换显示")
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(12)
                }
            }

            Column {
                objectName: "breakdown"
                visible: UsageController.breakdownRows.length > 0
                width: parent.width
                spacing: 10
                SectionTitle { text: qsTr("能力消耗"); iconName: "flame" }
                Rectangle {
                    width: parent.width
                    height: table.implicitHeight
                    radius: Theme.radius
                    color: Theme.surface
                    border.color: Theme.border
                    clip: true
                    Column {
                        id: table
                        width: parent.width
                        Cells { rowWidth: table.width; header: true; values: [qsTr("能力"), qsTr("次数"), qsTr("Token"), qsTr("积分")] }
                        Repeater {
                            model: UsageController.breakdownRows
                            delegate: Cells {
                                required property var modelData
                                rowWidth: table.width
                                kind: modelData.kind
                                values: [modelData.label, modelData.count, modelData.tokens, modelData.credits]
                            }
                        }
                    }
                }
            }
        }
    }
}
