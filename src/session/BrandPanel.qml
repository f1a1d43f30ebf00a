import QtQuick
import Lumova.Ui

// The brand column of the sign-in page.
Rectangle {
    id: root
    clip: true
    gradient: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: Theme.brandStart }
        GradientStop { position: 1; color: Theme.brandEnd }
    }

    // Soft decorative circles.
    Rectangle {
        width: root.width * 0.9; height: width; radius: width / 2
        x: root.width * 0.45; y: -width * 0.35
        color: Qt.rgba(1, 1, 1, 0.06)
    }
    Rectangle {
        width: root.width * 0.6; height: width; radius: width / 2
        x: -width * 0.3; y: root.height - width * 0.55
        color: Qt.rgba(1, 1, 1, 0.05)
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 48
        anchors.rightMargin: 40
        spacing: 18

        Row {
            spacing: 10
            Rectangle {
                width: 34; height: 34; radius: 10
                color: Qt.rgba(1, 1, 1, 0.18)
                Text {
                    anchors.centerIn: parent
                    text: "L"
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: 19
                    font.weight: Font.Bold
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Lumova"
                color: "white"
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(20)
                font.weight: Font.DemiBold
            }
        }
        Rectangle {
            width: tag.implicitWidth + 20; height: tag.implicitHeight + 8; radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.14)
            Text {
                id: tag
                anchors.centerIn: parent
                text: qsTr("AI 办公助手")
                color: Qt.rgba(1, 1, 1, 0.92)
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fs(12)
            }
        }
        Column {
            spacing: 4
            Repeater {
                model: [qsTr("把日常工作"), qsTr("交给 AI 完成")]
                Text {
                    required property string modelData
                    text: modelData
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(32)
                    font.weight: Font.Bold
                }
            }
        }
        Text {
            width: parent.width
            text: qsTr("对话、文档、数据、图片与视频，一个工作空间完成。")
            color: Qt.rgba(1, 1, 1, 0.78)
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fs(15)
            lineHeight: 1.3
        }
        Item { width: 1; height: 6 }
        Repeater {
            model: [
                { icon: "chat", text: qsTr("智能对话与多步骤任务") },
                { icon: "chart", text: qsTr("文档、表格与数据分析") },
                { icon: "media", text: qsTr("图片、语音与视频生成") }
            ]
            Row {
                required property var modelData
                spacing: 12
                Rectangle {
                    width: 30; height: 30; radius: 8
                    color: Qt.rgba(1, 1, 1, 0.12)
                    Icon {
                        anchors.centerIn: parent
                        name: modelData.icon
                        size: 18
                        color: "white"
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.text
                    color: Qt.rgba(1, 1, 1, 0.9)
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fs(14)
                }
            }
        }
    }
}
