import QtQuick
import QtQuick.Controls.Basic
import QtMultimedia
import Lumova.Preview.Media

// The media player window: an overlay over the whole window with a box holding the header (name,
// "分享", "关闭"), the stage (the video, or the 40 audio bars) and the controls. It opens paused;
// the overlay, "关闭" and Escape close it (Escape first leaves fullscreen). The host creates it
// with filename, mimeType and src (a playable address) and unloads it on closeRequested.
Item {
    id: root
    objectName: "mediaPlayerWindow"

    property string filename
    property string mimeType
    property url src
    // The effective theme (ThemeStore) and the accent of the playing bars and the seek bar.
    property bool dark: false
    property color accent: "#2483f0"
    // False where the window must not go fullscreen (tests, embedded hosts): the substitute is used.
    property bool allowRealFullscreen: true
    signal closeRequested()

    readonly property alias rules: rulesState
    readonly property alias player: mediaPlayer
    readonly property bool audio: rulesState.isAudio(filename, mimeType)
    readonly property bool playing: mediaPlayer.playbackState === MediaPlayer.PlayingState
    readonly property bool fullscreen: rulesState.substituteFullscreen || rulesState.realFullscreen

    readonly property color textColor: dark ? "#f3f4f6" : "#111827"
    readonly property color mutedTextColor: dark ? "#9ca3af" : "#6b7280"
    readonly property color borderColor: dark ? "#374151" : "#d1d5db"
    readonly property color hoverColor: dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.06)

    focus: true
    Keys.onEscapePressed: root.handleEscape()
    Component.onCompleted: forceActiveFocus()

    function handleEscape() {
        if (rulesState.escape() === "close") closeWindow()
    }
    function closeWindow() {
        if (rulesState.realFullscreen) rulesState.toggleFullscreen(false)
        mediaPlayer.stop()
        closeRequested()
    }
    function togglePlay() {
        // A play request the system refuses leaves the state paused: nothing else to do.
        playing ? mediaPlayer.pause() : mediaPlayer.play()
    }

    property int restoreVisibility: Window.Windowed
    function toggleFullscreen() {
        const w = root.Window.window
        if (!root.fullscreen && root.allowRealFullscreen && w) {
            restoreVisibility = w.visibility
            w.visibility = Window.FullScreen
            rulesState.toggleFullscreen(w.visibility === Window.FullScreen)
        } else {
            rulesState.toggleFullscreen(false)
        }
    }

    MediaPlayerState {
        id: rulesState
        onExitRealFullscreen: {
            const w = root.Window.window
            if (w && w.visibility === Window.FullScreen)
                w.visibility = root.restoreVisibility === Window.FullScreen ? Window.Windowed : root.restoreVisibility
        }
    }
    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onVisibilityChanged() {
            if (rulesState.realFullscreen && root.Window.window.visibility !== Window.FullScreen) rulesState.windowLeftFullscreen()
        }
    }

    MediaPlayer {
        id: mediaPlayer
        objectName: "mediaPlayer"
        source: root.src
        audioOutput: AudioOutput {
            volume: rulesState.volume
            muted: rulesState.muted
        }
        videoOutput: root.audio ? null : videoOut.output
        // The backend's first error may be a start-up race of its video sink (a busy GUI thread):
        // the source is loaded once more before the error shows.
        property bool retried: false
        property bool wantsPlay: false
        onPlaybackStateChanged: if (playbackState === MediaPlayer.PlayingState) wantsPlay = true
        onErrorOccurred: (error, errorString) => {
            if (retried) return
            retried = true
            console.info("[Preview] media error, loading once more:", errorString)
            Qt.callLater(() => {
                mediaPlayer.source = ""
                mediaPlayer.source = root.src
                if (mediaPlayer.wantsPlay) mediaPlayer.play()
            })
        }
        // Paused rather than stopped once loaded, so that the first frame shows under the badge.
        onMediaStatusChanged: {
            if (mediaStatus === MediaPlayer.LoadedMedia && playbackState === MediaPlayer.StoppedState && !root.audio)
                pause()
        }
        // A file recorded turned (a display matrix of 90°) is shown upright.
        onMetaDataChanged: {
            const o = metaData.value(MediaMetaData.Orientation)
            root.orientation = o === undefined || Number(o) % 90 !== 0 ? 0 : Number(o) % 360
        }
    }
    property int orientation: 0

    // The dimming overlay: a click closes; no context menu while the player is open.
    Rectangle {
        objectName: "file-preview-overlay"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: (mouse) => { if (mouse.button === Qt.LeftButton) root.closeWindow() }
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    // A large soft shadow under the box.
    Repeater {
        model: root.fullscreen ? 0 : 4
        Rectangle {
            required property int index
            anchors.centerIn: box
            anchors.verticalCenterOffset: 8
            width: box.width + (index + 1) * 12
            height: box.height + (index + 1) * 12
            radius: 12 + (index + 1) * 6
            color: Qt.rgba(0, 0, 0, root.dark ? 0.14 : 0.06)
        }
    }

    Rectangle {
        id: box
        objectName: "media-preview-modal"
        readonly property string kind: root.audio ? "audio" : "video"
        readonly property bool substitute: rulesState.substituteFullscreen   // media-fs
        z: substitute ? 99999 : 1
        anchors.centerIn: parent
        width: root.fullscreen ? root.width
             : root.audio ? Math.min(root.width * 0.9, 420) : Math.min(root.width * 0.85, 900)
        height: root.fullscreen ? root.height : Math.min(header.height + stage.height + controlArea.height, root.height * 0.85)
        radius: root.fullscreen ? 0 : 12
        color: root.dark ? "#1a1a1a" : "#ffffff"
        clip: true

        // The box keeps its clicks from the overlay.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Item {
            id: header
            objectName: "mediaHeader"
            anchors.left: parent.left
            anchors.right: parent.right
            height: 48
            Text {
                objectName: "mediaTitle"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: headerButtons.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: root.filename
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: root.textColor
            }
            Row {
                id: headerButtons
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Repeater {
                    model: [{ name: "mediaShare", text: qsTr("分享"), icon: "share" },
                            { name: "mediaClose", text: qsTr("关闭"), icon: "close" }]
                    AbstractButton {
                        id: headerButton
                        required property var modelData
                        objectName: modelData.name
                        text: modelData.text
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        implicitHeight: 30
                        implicitWidth: label.implicitWidth + 36
                        onClicked: modelData.name === "mediaShare" ? rulesState.share(root.src, root.filename, root.mimeType)
                                                                   : root.closeWindow()
                        background: Rectangle {
                            radius: 6
                            color: headerButton.down || headerButton.hovered ? root.hoverColor : "transparent"
                        }
                        contentItem: Row {
                            spacing: 4
                            leftPadding: 8
                            MediaIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: headerButton.modelData.icon
                                size: 16
                                color: root.mutedTextColor
                            }
                            Text {
                                id: label
                                anchors.verticalCenter: parent.verticalCenter
                                text: headerButton.text
                                font.pixelSize: 13
                                color: root.textColor
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            id: stage
            objectName: root.audio ? "mediaAudioStage" : "mediaVideoStage"
            anchors.top: header.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            height: root.audio ? 120
                  : root.fullscreen ? Math.max(0, root.height - 110)
                  : Math.max(0, Math.min(root.height * 0.7, root.height * 0.85 - 110))
            color: root.audio ? "transparent" : "#000000"

            VideoSurface {
                id: videoOut
                objectName: "mediaVideo"
                readonly property bool turned: root.orientation % 180 !== 0
                anchors.centerIn: parent
                width: turned ? parent.height : parent.width
                height: turned ? parent.width : parent.height
                rotation: root.orientation
                visible: !root.audio
            }
            MouseArea {
                anchors.fill: parent
                enabled: !root.audio
                cursorShape: Qt.PointingHandCursor
                onClicked: root.togglePlay()
            }
            // The play badge covers the centre while the video is not playing.
            Rectangle {
                objectName: "mediaPlayBadge"
                visible: !root.audio && !root.playing
                anchors.centerIn: parent
                width: 72
                height: 72
                radius: 36
                color: Qt.rgba(0, 0, 0, 0.55)
                border.width: 2
                border.color: Qt.rgba(1, 1, 1, 0.8)
                MediaIcon {
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: 3
                    name: "play"
                    size: 34
                    color: "#ffffff"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: mediaPlayer.play()
                }
            }
            MediaAudioBars {
                visible: root.audio
                anchors.centerIn: parent
                rules: rulesState
                playing: root.playing
                timeMs: mediaPlayer.position
                accent: root.accent
                idleColor: root.borderColor
            }
            Text {
                objectName: "mediaError"
                visible: mediaPlayer.error !== MediaPlayer.NoError
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: mediaPlayer.errorString
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: root.audio ? root.mutedTextColor : "#e5e7eb"
            }
        }

        Item {
            id: controlArea
            anchors.top: stage.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            height: 62
            MediaControls {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                player: mediaPlayer
                rules: rulesState
                showFullscreen: !root.audio
                fullscreenActive: root.fullscreen
                textColor: root.textColor
                mutedTextColor: root.mutedTextColor
                trackColor: root.borderColor
                accent: root.accent
                hoverColor: root.hoverColor
                onFullscreenClicked: root.toggleFullscreen()
            }
        }
    }
}
