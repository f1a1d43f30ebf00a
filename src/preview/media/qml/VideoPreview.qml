import QtQuick
import QtMultimedia
import Lumova.Preview.Engine
import Lumova.Preview.Media

// The video renderer's container (ofv-video-container): the stage (ofv-video-stage) with the
// player (ofv-media), its transform and controls, or, once playback is impossible, the fallback
// card; below, the information panel, hidden until the card shows.
Rectangle {
    id: root
    objectName: "ofv-video-container"

    property QtObject preview   // VideoInstance
    property var colors

    readonly property bool available: preview ? preview.available : false
    color: colors ? colors.background : "#f3f4f6"

    Item {
        id: stage
        objectName: "ofv-video-stage"
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: info.visible ? info.top : parent.bottom }
        clip: true

        // The player goes with the card: a failed video is paused and removed.
        Loader {
            anchors.fill: parent
            active: root.available
            sourceComponent: playerView
        }
        Loader {
            anchors.fill: parent
            active: !root.available
            sourceComponent: FallbackCard {
                title: root.preview ? root.preview.fallbackTitle : ""
                line: root.preview ? root.preview.fallbackLine : ""
                downloadText: root.preview ? root.preview.downloadText : ""
                palette: root.colors
                onDownloadRequested: root.preview.requestDownload()
            }
        }
    }

    MediaInfoPanel {
        id: info
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: implicitHeight
        visible: root.preview ? root.preview.infoVisible && root.preview.infoItems.length > 0 : false
        items: root.preview ? root.preview.infoItems : []
        colors: root.colors
    }

    Component {
        id: playerView
        Item {
            id: view
            readonly property QtObject picture: root.preview.transform
            readonly property bool turned: Math.abs(picture.shownRotation) % 180 === 90

            MediaPlayerState { id: previewRules }
            MediaPlayer {
                id: previewPlayer
                objectName: "ofv-media-player"
                source: root.preview.source
                audioOutput: AudioOutput { volume: previewRules.volume; muted: previewRules.muted }
                videoOutput: output.output
                // The backend's first error may be a start-up race of its video sink (a busy GUI
                // thread): the source is loaded once more before the card replaces the player.
                property bool retried: false
                property bool wantsPlay: false
                onPlaybackStateChanged: if (playbackState === MediaPlayer.PlayingState) wantsPlay = true
                onErrorOccurred: (error, errorString) => {
                    if (retried) {
                        root.preview.playbackFailed(errorString)
                        return
                    }
                    retried = true
                    console.info("[Preview] video error, loading once more:", errorString)
                    Qt.callLater(() => {
                        previewPlayer.source = ""
                        previewPlayer.source = root.preview.source
                        if (previewPlayer.wantsPlay) previewPlayer.play()
                    })
                }
                // A local file shows its first frame while paused; a remote one loads only its
                // metadata until the user plays.
                onMediaStatusChanged: {
                    if (mediaStatus === MediaPlayer.InvalidMedia && retried)
                        root.preview.playbackFailed(errorString.length > 0 ? errorString : "invalid media")
                    else if (mediaStatus === MediaPlayer.LoadedMedia && playbackState === MediaPlayer.StoppedState
                            && root.preview.source.toString().startsWith("file:"))
                        pause()
                }
                onMetaDataChanged: {
                    const o = metaData.value(MediaMetaData.Orientation)
                    if (o !== undefined) view.picture.setOrientation(Number(o))
                }
            }
            // A video that never finishes loading (a stalled or undecodable stream) becomes the card.
            Timer {
                interval: root.preview.loadTimeoutMs
                running: previewPlayer.mediaStatus === MediaPlayer.LoadingMedia
                onTriggered: root.preview.playbackFailed("loading timed out")
            }
            Item {
                id: screen
                anchors { left: parent.left; right: parent.right; top: parent.top; bottom: controls.top; bottomMargin: 8 }
                clip: true
                VideoSurface {
                    id: output
                    objectName: "ofv-media"
                    anchors.centerIn: parent
                    // Turned by 90°, the picture fits the stage with its sides swapped.
                    width: view.turned ? screen.height : screen.width
                    height: view.turned ? screen.width : screen.height
                    crop: root.preview.cover
                    scale: view.picture.scale
                    rotation: view.picture.shownRotation
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: previewPlayer.playbackState === MediaPlayer.PlayingState ? previewPlayer.pause() : previewPlayer.play()
                }
            }
            MediaControls {
                id: controls
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 10 }
                player: previewPlayer
                rules: previewRules
                textColor: root.colors ? root.colors.text : "#111827"
                mutedTextColor: root.colors ? root.colors.mutedText : "#475569"
                trackColor: root.colors ? root.colors.border : "#d1d5db"
            }
        }
    }
}
