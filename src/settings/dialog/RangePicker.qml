import QtQuick
import QtQuick.Controls.Basic
import Lumova.Ui
import Lumova.Settings.Dialog

// The custom range button and its month calendar.
Item {
    id: root
    implicitWidth: button.implicitWidth
    implicitHeight: 30

    component Nav: AbstractButton {
        id: nav
        width: 26
        height: 26
        hoverEnabled: true
        background: Rectangle { radius: 6; color: nav.hovered ? Theme.surfaceHover : "transparent" }
        contentItem: Text {
            text: nav.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.text
            font.pixelSize: 16
        }
    }

    AbstractButton {
        id: button
        objectName: "rangeButton"
        height: 30
        hoverEnabled: true
        leftPadding: 10
        rightPadding: UsageController.hasCustomRange ? 28 : 10
        onClicked: { UsageController.openCalendar(); popup.open() }
        background: Rectangle {
            radius: 15
            color: UsageController.hasCustomRange ? Theme.accentSoft : button.hovered ? Theme.surfaceHover : Theme.surface
            border.color: UsageController.hasCustomRange ? Theme.accent : Theme.border
        }
        contentItem: Row {
            spacing: 6
            Icon { anchors.verticalCenter: parent.verticalCenter; name: "calendar"; size: 14 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: UsageController.rangeText
                color: UsageController.hasCustomRange ? Theme.accent : Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(12)
            }
        }
    }
    AbstractButton {
        objectName: "rangeClear"
        visible: UsageController.hasCustomRange
        anchors.right: button.right
        anchors.rightMargin: 6
        anchors.verticalCenter: button.verticalCenter
        width: 18
        height: 18
        onClicked: UsageController.clearCustomRange()
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.text: qsTr("清空")
        contentItem: Text {
            text: "×"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.accent
            font.pixelSize: 14
        }
        background: Item {}
    }

    Popup {
        id: popup
        objectName: "rangeCalendar"
        y: button.height + 6
        width: 280
        padding: 12
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border
        }
        contentItem: Column {
            spacing: 8
            Item {
                width: parent.width
                height: 26
                Nav { text: "‹"; onClicked: UsageController.showMonth(-1) }
                Text {
                    anchors.centerIn: parent
                    text: UsageController.calendarTitle
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(13)
                    font.weight: Font.Medium
                }
                Nav { anchors.right: parent.right; text: "›"; onClicked: UsageController.showMonth(1) }
            }
            Grid {
                columns: 7
                spacing: 2
                Repeater {
                    model: ["一", "二", "三", "四", "五", "六", "日"]
                    delegate: Text {
                        required property string modelData
                        width: 34
                        height: 22
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fs(11)
                    }
                }
                Repeater {
                    model: UsageController.calendarDays
                    delegate: AbstractButton {
                        id: day
                        required property var modelData
                        width: 34
                        height: 30
                        enabled: !modelData.future
                        hoverEnabled: true
                        onClicked: UsageController.chooseDay(modelData.date)
                        background: Rectangle {
                            radius: 6
                            color: day.modelData.selected ? Theme.accent
                                 : day.modelData.between ? Theme.accentSoft
                                 : day.hovered ? Theme.surfaceHover : "transparent"
                            border.color: day.modelData.today && !day.modelData.selected ? Theme.accent : "transparent"
                        }
                        contentItem: Text {
                            text: day.modelData.day
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: day.modelData.selected ? Theme.accentText
                                 : !day.modelData.inMonth || day.modelData.future ? Theme.textMuted : Theme.text
                            opacity: day.modelData.future ? 0.45 : 1
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.fs(12)
                        }
                    }
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: UsageController.calendarFooter
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(12)
            }
        }
    }
}
