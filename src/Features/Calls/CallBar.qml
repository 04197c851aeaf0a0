import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The sidebar's strip for a docked call whose panel is not on screen: who and the status
// (a click goes back to the call's page), then mute, back to the call, pop out and hang up (or
// leave once handed on). Takes no room while the coordinator shows no call bar.
Item {
    id: bar
    objectName: "callBar"

    required property CallCoordinator coordinator
    property bool reduceMotion: false
    readonly property LiveCall call: bar.coordinator.call
    readonly property bool shown: bar.coordinator.showsCallBar && call !== null
    readonly property bool connected: call !== null && call.phase === LiveCall.Connected

    implicitHeight: shown ? content.implicitHeight + 20 : 0
    visible: shown
    Accessible.role: Accessible.Pane
    Accessible.name: call ? call.name : ""

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: CallLook.background
    }

    ColumnLayout {
        id: content
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 10

        AbstractButton {
            id: back
            objectName: "callBarBack"
            Layout.fillWidth: true
            implicitHeight: backRow.implicitHeight
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: Texts.t("callBackToCall") + (bar.call ? ": " + bar.call.name : "")
            ToolTip.visible: hovered
            ToolTip.text: Texts.t("callBackToCall")
            ToolTip.delay: 600
            onClicked: bar.coordinator.showCallPage()
            contentItem: RowLayout {
                id: backRow
                spacing: 9
                CallAvatar {
                    reduceMotion: bar.reduceMotion
                    call: bar.call
                    size: 30
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    AppText {
                        Layout.fillWidth: true
                        text: bar.call ? bar.call.name : ""
                        size: 12.5
                        weight: Font.DemiBold
                        color: CallLook.ink
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    RowLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Symbol {
                            name: bar.call && bar.call.isVideo ? "video.fill" : "phone.fill"
                            size: 9
                            color: status.color
                        }
                        CallStatusText {
                            id: status
                            objectName: "callBarStatus"
                            Layout.fillWidth: true
                            call: bar.call
                            size: 11
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            enabled: bar.call !== null && !bar.call.ended
            CallControlButton {
                objectName: "callBarMute"
                size: 30
                symbol: bar.call && bar.call.isMuted ? "mic.slash.fill" : "mic.fill"
                help: Texts.t(bar.call && bar.call.isMuted ? "unmute" : "mute")
                solid: bar.call && bar.call.isMuted ? "white" : undefined
                enabled: bar.connected
                onClicked: bar.call.toggleMute()
            }
            CallControlButton {
                objectName: "callBarShow"
                size: 30
                symbol: "arrow.uturn.backward"
                help: Texts.t("callBackToCall")
                onClicked: bar.coordinator.showCallPage()
            }
            CallControlButton {
                objectName: "callBarPopOut"
                size: 30
                symbol: "pip.exit"
                help: Texts.t("callPopOut")
                onClicked: bar.coordinator.popOut()
            }
            Item { Layout.fillWidth: true }
            CallControlButton {
                objectName: "callBarEnd"
                size: 30
                readonly property bool leave: bar.call !== null && bar.call.transferredTo !== ""
                symbol: leave ? "rectangle.portrait.and.arrow.forward" : "phone.down.fill"
                help: Texts.t(leave ? "callLeave" : "hangUpCall")
                solid: leave ? CallLook.warning : CallLook.danger
                onClicked: bar.call.hangUp()
            }
        }
    }
}
