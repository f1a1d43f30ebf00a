import QtQuick
import QtMultimedia
import Lumova.Preview.Media

// Where a player draws its video: VideoOutput on a GPU scene graph; the software scene graph
// cannot draw its nodes, so there the frames are shown as pictures (VideoFrameItem). Hand
// `output` to MediaPlayer.videoOutput; `videoSink` is the sink receiving the frames.
Item {
    id: surface
    property bool crop: false
    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software
    readonly property QtObject output: software ? frames.videoSink : gpuOutput
    readonly property QtObject videoSink: software ? frames.videoSink : gpuOutput.videoSink

    VideoOutput {
        id: gpuOutput
        anchors.fill: parent
        visible: !surface.software
        fillMode: surface.crop ? VideoOutput.PreserveAspectCrop : VideoOutput.PreserveAspectFit
    }
    VideoFrameItem {
        id: frames
        anchors.fill: parent
        visible: surface.software
        crop: surface.crop
    }
}
