import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia

// The player's controls: the seek bar, then play/pause, the time, a spacer, mute, the volume
// slider and (for video) fullscreen. Rules come from `rules` (a MediaPlayerState).
Column {
    id: controls
    objectName: "mediaControls"
    property MediaPlayer player
    property QtObject rules
    property bool showFullscreen: false
    property bool fullscreenActive: false
    property color textColor: "#111827"
    property color mutedTextColor: "#6b7280"
    property color trackColor: "#d1d5db"
    property color accent: "#2483f0"
    property color hoverColor: Qt.rgba(0.5, 0.5, 0.5, 0.16)
    signal fullscreenClicked()

    readonly property bool playing: player && player.playbackState === MediaPlayer.PlayingState
    spacing: 6

    MediaSeekBar {
        width: parent.width
        rules: controls.rules
        position: controls.player ? controls.player.position : 0
        duration: controls.player ? controls.player.duration : 0
        trackColor: controls.trackColor
        fillColor: controls.accent
        onSeekRequested: (position) => controls.player.setPosition(position)
    }

    Item {
        width: parent.width
        height: 32
        MediaIconButton {
            id: playButton
            objectName: "mediaPlayPause"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: controls.playing ? qsTr("暂停") : qsTr("播放")
            iconName: controls.playing ? "pause" : "play"
            iconColor: controls.textColor
            hoverColor: controls.hoverColor
            onClicked: controls.playing ? controls.player.pause() : controls.player.play()
        }
        Text {
            objectName: "mediaTime"
            anchors.left: playButton.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: controls.rules && controls.player
                  ? controls.rules.timeText(controls.player.position / 1000, controls.player.duration / 1000)
                  : "0:00 / 0:00"
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.family: "DejaVu Sans Mono"
            color: controls.mutedTextColor
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            MediaIconButton {
                objectName: "mediaMute"
                anchors.verticalCenter: parent.verticalCenter
                text: controls.rules && controls.rules.muted ? qsTr("取消静音") : qsTr("静音")
                iconName: controls.rules && controls.rules.showsMuted ? "muted" : "volume"
                iconColor: controls.textColor
                hoverColor: controls.hoverColor
                onClicked: controls.rules.toggleMute()
            }
            Slider {
                id: volume
                objectName: "mediaVolume"
                anchors.verticalCenter: parent.verticalCenter
                width: 70
                from: 0
                to: 1
                stepSize: 0.05
                focusPolicy: Qt.NoFocus
                value: controls.rules ? controls.rules.volume : 1
                onMoved: controls.rules.setVolume(value)
                background: Rectangle {
                    x: volume.leftPadding
                    y: volume.topPadding + volume.availableHeight / 2 - height / 2
                    width: volume.availableWidth
                    height: 4
                    radius: 2
                    color: controls.trackColor
                    Rectangle {
                        width: volume.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: controls.accent
                    }
                }
                handle: Rectangle {
                    x: volume.leftPadding + volume.visualPosition * (volume.availableWidth - width)
                    y: volume.topPadding + volume.availableHeight / 2 - height / 2
                    width: 12
                    height: 12
                    radius: 6
                    color: "#ffffff"
                    border.color: controls.accent
                    border.width: 2
                }
            }
            MediaIconButton {
                objectName: "mediaFullscreen"
                visible: controls.showFullscreen
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("全屏")
                iconName: controls.fullscreenActive ? "exit-fullscreen" : "fullscreen"
                iconColor: controls.textColor
                hoverColor: controls.hoverColor
                onClicked: controls.fullscreenClicked()
            }
        }
    }
}
