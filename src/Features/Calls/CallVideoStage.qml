import QtQuick
import QtMultimedia
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Media
import Vantik.Calls

// The video area of a call: the visitor's video filling it (cropped), or the other party's
// avatar on black while there is none, and the operator's own camera in the bottom-trailing
// corner (bottom-left in right-to-left). Only the self-view is mirrored: the visitor's picture shows as it arrives, so text
// they hold up reads the right way round. Decoding runs on the media client's threads; the
// frames reach the scene graph through the sink.
Item {
    id: stage

    property LiveCall call
    property bool reduceMotion: false
    property real previewBottom: 96
    property real previewMaxWidth: 260
    // Corner radius of the stage's pictures and background (the docked card's 16).
    property real radius: 0
    // The height at the bottom that the host's notices and controls cover: the avatar is
    // centred above it, so neither it nor its flag goes under them.
    property real avatarBottom: 0

    readonly property bool hasRemote: call !== null && call.remoteVideoTrack !== null
    readonly property bool hasLocal: call !== null && call.localVideoTrack !== null
    readonly property real previewWidth: Math.min(previewMaxWidth, 0.26 * width)

    clip: true

    Rectangle {
        anchors.fill: parent
        radius: stage.radius
        color: "black"
    }

    CallAvatar {
        objectName: "stageAvatar"
        reduceMotion: stage.reduceMotion
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, (stage.height - stage.avatarBottom - height) / 2)
        visible: !stage.hasRemote
        call: stage.call
        size: Math.min(0.4 * stage.height, 96)
    }

    VideoOutput {
        id: remote
        objectName: "remoteVideo"
        anchors.fill: parent
        visible: stage.hasRemote && stage.radius <= 0
        fillMode: VideoOutput.PreserveAspectCrop
        // The pictures keep their own sides whatever the direction.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        Accessible.ignored: true
    }
    // With round corners the picture is drawn into its rounded shape instead.
    RoundedVideoOutput {
        id: roundedRemote
        objectName: "remoteVideo"
        anchors.fill: parent
        visible: stage.hasRemote && stage.radius > 0
        radius: stage.radius
        Accessible.ignored: true
    }
    VideoTrackOutput {
        track: stage.hasRemote ? stage.call.remoteVideoTrack : null
        videoSink: stage.radius > 0 ? roundedRemote.videoSink : remote.videoSink
        viewSize: Qt.size(remote.width * Screen.devicePixelRatio, remote.height * Screen.devicePixelRatio)
    }

    Item {
        id: preview
        objectName: "localPreview"
        visible: stage.hasLocal
        width: stage.previewWidth
        height: width / 1.6
        anchors.bottom: parent.bottom
        anchors.bottomMargin: stage.previewBottom
        anchors.right: parent.right // the trailing edge: left in right-to-left
        anchors.rightMargin: 14

        SoftShadow {
            anchors.fill: parent
            radius: 12
            blur: 16
            offsetY: 12
            color: Qt.rgba(0, 0, 0, 0.5)
        }
        Rectangle {
            id: mask
            anchors.fill: parent
            radius: 12
            color: "black"
            clip: true
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            VideoOutput {
                id: local
                objectName: "localVideo"
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectCrop
                // The self-view reads like a mirror.
                transform: Scale { origin.x: local.width / 2; xScale: -1 }
                Accessible.ignored: true
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, 0.18)
        }
    }
    VideoTrackOutput {
        track: stage.hasLocal ? stage.call.localVideoTrack : null
        videoSink: local.videoSink
        viewSize: Qt.size(local.width * Screen.devicePixelRatio, local.height * Screen.devicePixelRatio)
    }
}
