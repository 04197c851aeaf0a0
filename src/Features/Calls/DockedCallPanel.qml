import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The running call as a card in the conversation column or the call desk: a 300-point video
// stage for video calls, a compact row for voice calls; who, status, notices and controls, and
// the corner buttons that pop the call out or take it full screen. While on screen it counts
// itself with the coordinator, which hides the sidebar's call bar.
Item {
    id: panel
    objectName: "dockedCallPanel"

    required property CallCoordinator coordinator
    property LiveCall call
    property bool reduceMotion: false
    property bool showNotes: false
    property bool showTransfer: false
    readonly property bool isVideo: call !== null && call.isVideo
    readonly property bool ended: call !== null && call.ended
    readonly property bool connected: call !== null && call.phase === LiveCall.Connected

    implicitHeight: card.height + 8 + 4
    Accessible.role: Accessible.Pane
    Accessible.name: call ? call.name : ""

    // Counted while on screen; a hidden host does not count.
    property bool counted: false
    function recount() {
        const want = panel.visible && panel.call !== null
        if (want && !counted) {
            counted = true
            panel.coordinator.panelAppeared()
        } else if (!want && counted) {
            counted = false
            panel.coordinator.panelDisappeared()
        }
    }
    onVisibleChanged: recount()
    onCallChanged: recount()
    Component.onCompleted: recount()
    Component.onDestruction: if (counted) panel.coordinator.panelDisappeared()

    SoftShadow {
        anchors.fill: card
        radius: 16
        blur: 14
        offsetY: 6
        color: Qt.rgba(0, 0, 0, 0.16)
    }
    Rectangle {
        id: card
        objectName: "dockedCard"
        x: 12
        y: 8
        width: panel.width - 24
        height: panel.isVideo ? 300 : voiceCard.implicitHeight + 24
        radius: 16
        color: CallLook.background
        clip: true

        // Video card
        Item {
            anchors.fill: parent
            visible: panel.isVideo
            CallVideoStage {
                objectName: "dockedStage"
                reduceMotion: panel.reduceMotion
                anchors.fill: parent
                call: panel.call
                previewBottom: 64
                previewMaxWidth: 168
                radius: card.radius
                avatarBottom: overlay.height + 12
            }
            Who {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 12
                avatarSize: 32
                shadowed: true
            }
            CornerButtons {
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 10
            }
            ColumnLayout {
                id: overlay
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 12
                width: parent.width - 24
                spacing: 8
                CallNotices {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: parent.width
                    call: panel.call
                    docked: true
                }
                Controls {
                    Layout.alignment: Qt.AlignHCenter
                    size: 40
                }
            }
        }

        // Voice card
        ColumnLayout {
            id: voiceCard
            visible: !panel.isVideo
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Who {
                    Layout.fillWidth: true
                    avatarSize: 40
                }
                Controls {
                    size: 34
                }
                CornerButtons {}
            }
            CallNotices {
                Layout.fillWidth: true
                call: panel.call
                docked: true
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.07)
        }
    }

    Shortcut {
        sequence: "Ctrl+Shift+M"
        enabled: panel.visible && panel.connected
        onActivated: panel.call.toggleMute()
    }

    component Who: RowLayout {
        id: who
        property real avatarSize: 40
        property bool shadowed: false
        spacing: 10
        CallAvatar {
            objectName: "dockedAvatar"
            reduceMotion: panel.reduceMotion
            call: panel.call
            size: who.avatarSize
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                objectName: "dockedName"
                Layout.fillWidth: true
                text: panel.call ? panel.call.name : ""
                size: 14
                weight: Font.DemiBold
                color: CallLook.ink
                elide: Text.ElideRight
                maximumLineCount: 1
                style: who.shadowed ? Text.Raised : Text.Normal
                styleColor: Qt.rgba(0, 0, 0, 0.6)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            CallStatusText {
                objectName: "dockedStatus"
                Layout.fillWidth: true
                call: panel.call
                size: 12
                style: who.shadowed ? Text.Raised : Text.Normal
                styleColor: Qt.rgba(0, 0, 0, 0.6)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    component CornerButtons: Row {
        spacing: 6
        enabled: !panel.ended
        opacity: enabled ? 1 : 0.45
        CallCornerButton {
            objectName: "dockedFullScreen"
            visible: panel.isVideo
            symbol: "arrow.up.left.and.arrow.down.right"
            help: Texts.t("callFullScreen")
            onClicked: panel.coordinator.toggleFullScreen()
        }
        CallCornerButton {
            objectName: "popOutButton"
            symbol: "pip.exit"
            help: Texts.t("callPopOut")
            onClicked: panel.coordinator.popOut()
        }
    }

    component Controls: CallControls {
        id: row
        call: panel.call
        spacing: 8
        notesOpen: panel.showNotes
        transferOpen: panel.showTransfer
        onNotes: panel.showNotes = !panel.showNotes
        onTransfer: panel.showTransfer = !panel.showTransfer

        CallPopover {
            parent: row.notesButton
            x: (parent.width - width) / 2
            y: parent.height + 6
            visible: panel.showNotes && row.visible
            onClosed: panel.showNotes = false
            Loader {
                active: panel.showNotes
                sourceComponent: CallNotesPanel {
                    reduceMotion: panel.reduceMotion
                    height: 420
                    call: panel.call
                    chrome: false
                    onClose: panel.showNotes = false
                }
            }
        }
        CallPopover {
            parent: row.transferButton
            x: (parent.width - width) / 2
            y: parent.height + 6
            visible: panel.showTransfer && row.visible
            onClosed: panel.showTransfer = false
            Loader {
                active: panel.showTransfer
                sourceComponent: CallTransferPanel {
                    reduceMotion: panel.reduceMotion
                    call: panel.call
                    onDone: panel.showTransfer = false
                }
            }
        }
    }
}
