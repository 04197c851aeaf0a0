import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The whole content of a call's own window: who the call is with and its status, or once a
// video call's picture is live the video stage with a small name tag; the notices at the top;
// the window buttons at the top right; the control row at the bottom; the notes side panel and
// the transfer popover. Built afresh for each window, so both panels start closed.
Item {
    id: view
    objectName: "callContent"

    required property CallCoordinator coordinator
    property LiveCall call
    property bool reduceMotion: false
    property bool showNotes: false
    property bool showTransfer: false

    readonly property bool videoLive: call !== null && call.isVideo
                                      && (call.phase === LiveCall.Connected || call.remoteVideoTrack !== null
                                          || call.localVideoTrack !== null)
    readonly property bool connected: call !== null && call.phase === LiveCall.Connected

    function toggleNotes() {
        showNotes = !showNotes
        if (!videoLive)
            view.coordinator.fitSidePanel(showNotes)
    }
    function closeNotes() {
        showNotes = false
        if (!videoLive)
            view.coordinator.fitSidePanel(false)
    }

    Accessible.role: Accessible.Pane
    Accessible.name: call ? call.name : ""

    Rectangle {
        anchors.fill: parent
        color: CallLook.background
    }

    CallVideoStage {
        objectName: "videoStage"
        reduceMotion: view.reduceMotion
        anchors.fill: parent
        visible: view.videoLive
        call: view.call
        previewBottom: 96
        previewMaxWidth: 260
    }

    // Who the call is with, centred in the room the notes panel leaves.
    Item {
        objectName: "centeredWho"
        visible: !view.videoLive
        anchors.fill: parent
        // Mirrored layouts swap the margins with the anchors: this is the leading side.
        anchors.leftMargin: 24 + (view.showNotes ? 316 : 0)
        anchors.rightMargin: 24
        anchors.bottomMargin: 60
        Behavior on anchors.leftMargin {
            objectName: "whoShift"
            enabled: !view.reduceMotion
            NumberAnimation { duration: 220; easing.type: Easing.OutCubic }
        }

        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width
            spacing: 14
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 160
                implicitHeight: 160
                CallPulse {
                    anchors.centerIn: parent
                    visible: view.call !== null && view.call.phase === LiveCall.Waiting
                    reduceMotion: view.reduceMotion
                }
                CallAvatar {
                    reduceMotion: view.reduceMotion
                    anchors.centerIn: parent
                    call: view.call
                    size: 112
                }
            }
            AppText {
                objectName: "callName"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: view.call ? view.call.name : ""
                size: 22
                weight: Font.Bold
                color: CallLook.ink
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            CallStatusText {
                objectName: "callStatus"
                Layout.fillWidth: true
                call: view.call
                size: 14
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    CallNotesPanel {
        objectName: "sideNotes"
        reduceMotion: view.reduceMotion
        visible: view.showNotes
        call: view.call
        chrome: true
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.top: parent.top
        anchors.topMargin: view.videoLive ? 72 : 52
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 104
        onClose: view.closeNotes()
    }

    // The top bar runs left to right in every language.
    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 64
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        RowLayout {
            objectName: "compactWho"
            visible: view.videoLive
            x: 20
            y: 14
            spacing: 12
            LayoutMirroring.enabled: AppEnvironment.rightToLeft
            CallAvatar {
                reduceMotion: view.reduceMotion
                call: view.call
                size: 40
            }
            ColumnLayout {
                spacing: 2
                AppText {
                    text: view.call ? view.call.name : ""
                    size: 15
                    weight: Font.Bold
                    color: CallLook.ink
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Layout.maximumWidth: 320
                    style: Text.Raised
                    styleColor: Qt.rgba(0, 0, 0, 0.6)
                }
                CallStatusText {
                    objectName: "compactStatus"
                    call: view.call
                    size: 13
                    style: Text.Raised
                    styleColor: Qt.rgba(0, 0, 0, 0.6)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Row {
            objectName: "windowButtons"
            anchors.right: parent.right
            anchors.rightMargin: 14
            y: 12
            spacing: 8
            CallWindowButton {
                objectName: "fullScreenButton"
                visible: view.call !== null && view.call.isVideo
                symbol: view.coordinator.isFullScreen ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
                help: Texts.t(view.coordinator.isFullScreen ? "callExitFullScreen" : "callFullScreen")
                onClicked: view.coordinator.toggleFullScreen()
            }
            CallWindowButton {
                objectName: "dockBackButton"
                symbol: "pip.enter"
                help: Texts.t("callDockBack")
                onClicked: view.coordinator.dockBack()
            }
            CallWindowButton {
                objectName: "keepOnTopButton"
                symbol: view.coordinator.isFloating ? "pin.fill" : "pin"
                help: Texts.t("callKeepOnTop")
                lit: view.coordinator.isFloating
                checkable: true
                checked: view.coordinator.isFloating
                onClicked: view.coordinator.setFloating(!view.coordinator.isFloating)
            }
        }
    }

    CallNotices {
        objectName: "notices"
        call: view.call
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 14
        width: Math.min(520, parent.width - 120)
    }

    CallControls {
        id: controls
        objectName: "controls"
        call: view.call
        size: 56
        notesOpen: view.showNotes
        transferOpen: view.showTransfer
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 22
        onNotes: view.toggleNotes()
        onTransfer: view.showTransfer = !view.showTransfer
    }

    CallPopover {
        id: transferPopover
        parent: controls.transferButton
        x: (parent.width - width) / 2
        y: -height - 8
        visible: view.showTransfer
        onClosed: view.showTransfer = false
        Loader {
            active: view.showTransfer
            sourceComponent: CallTransferPanel {
                reduceMotion: view.reduceMotion
                call: view.call
                onDone: view.showTransfer = false
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+Shift+M"
        enabled: view.connected
        onActivated: view.call.toggleMute()
    }
    Shortcut {
        sequence: "Ctrl+Shift+V"
        enabled: view.connected && view.call.isVideo
        onActivated: view.call.toggleCamera()
    }
    Shortcut {
        sequence: "Ctrl+Shift+N"
        enabled: view.call !== null && view.call.hasNotes
        onActivated: view.toggleNotes()
    }
}
