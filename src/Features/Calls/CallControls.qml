import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The control row of a call: mute, camera (video calls), notes (a call with notes), transfer
// (a call-center call not yet handed on), then hang up, or leave once handed on. Mute, camera
// and transfer work while connected; the end button until the call has ended. The owner keeps
// the panels' open states and hears `notes` and `transfer`.
RowLayout {
    id: controls

    property LiveCall call
    property real size: 56
    property bool notesOpen: false
    property bool transferOpen: false
    readonly property bool connected: call !== null && call.phase === LiveCall.Connected
    readonly property bool ended: call !== null && call.ended
    readonly property alias transferButton: transferButton
    readonly property alias notesButton: notesButton

    signal notes()
    signal transfer()

    spacing: 14
    opacity: ended ? 0.4 : 1

    CallControlButton {
        objectName: "muteButton"
        size: controls.size
        symbol: controls.call && controls.call.isMuted ? "mic.slash.fill" : "mic.fill"
        help: Texts.t(controls.call && controls.call.isMuted ? "unmute" : "mute")
        solid: controls.call && controls.call.isMuted ? "white" : undefined
        enabled: controls.connected
        onClicked: controls.call.toggleMute()
    }
    CallControlButton {
        objectName: "cameraButton"
        visible: controls.call !== null && controls.call.isVideo
        size: controls.size
        symbol: controls.call && controls.call.isCameraOn ? "video.fill" : "video.slash.fill"
        help: Texts.t("camera")
        solid: controls.call && controls.call.isCameraOn ? undefined : "white"
        enabled: controls.connected
        onClicked: controls.call.toggleCamera()
    }
    CallControlButton {
        id: notesButton
        objectName: "notesButton"
        visible: controls.call !== null && controls.call.hasNotes
        size: controls.size
        symbol: "note.text"
        help: Texts.t("callNotes")
        solid: controls.notesOpen ? "white" : undefined
        onClicked: controls.notes()
    }
    CallControlButton {
        id: transferButton
        objectName: "transferButton"
        visible: controls.call !== null && controls.call.isDesk && controls.call.transferredTo === ""
        size: controls.size
        symbol: "arrow.left.arrow.right"
        help: Texts.t("callTransfer")
        solid: controls.transferOpen ? "white" : undefined
        enabled: controls.connected
        onClicked: controls.transfer()
    }
    CallControlButton {
        objectName: "leaveButton"
        visible: controls.call !== null && controls.call.transferredTo !== ""
        size: controls.size
        symbol: "rectangle.portrait.and.arrow.forward"
        help: Texts.t("callLeave")
        solid: CallLook.warning
        enabled: !controls.ended
        onClicked: controls.call.hangUp()
    }
    CallControlButton {
        objectName: "hangUpButton"
        visible: controls.call === null || controls.call.transferredTo === ""
        size: controls.size
        symbol: "phone.down.fill"
        help: Texts.t("hangUpCall")
        solid: CallLook.danger
        enabled: controls.call !== null && !controls.ended
        onClicked: controls.call.hangUp()
    }
}
