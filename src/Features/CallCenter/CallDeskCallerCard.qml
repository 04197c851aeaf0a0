import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The caller card of the selected call: avatar, name, the state, channel and spam chips, the
// wait line, and the buttons its state allows (spam always; reject and accept while it waits;
// end while the agent is on it). The buttons go below the identity when the card is narrow.
Item {
    id: card

    required property CallCenterModel model
    property bool reduceMotion: false
    required property var call

    readonly property var selection: model.selection
    readonly property var actions: model.actions
    readonly property bool busy: actions.accepting || actions.rejecting
    readonly property bool queued: selection.shownQueued
    readonly property bool agentOnCall: selection.shownOnCall
    readonly property bool spam: call ? call.isSpam === true : false
    readonly property bool sideBySide: width - 40 >= identity.implicitWidth + buttons.implicitWidth + 26

    implicitHeight: grid.implicitHeight + 40

    Panel {
        anchors.fill: parent
        radius: 16
    }

    GridLayout {
        id: grid
        anchors.fill: parent
        anchors.margins: 20
        columns: card.sideBySide ? 2 : 1
        columnSpacing: 18
        rowSpacing: 14

        RowLayout {
            id: identity
            Layout.fillWidth: true
            spacing: 18

            CallerAvatar {
                objectName: "callerAvatar"
                reduceMotion: card.reduceMotion
                size: 64
                call: card.call
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                TextEdit {
                    objectName: "callerName"
                    Layout.fillWidth: true
                    text: ServerText.name(card.selection.shownName)
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    readOnly: true
                    selectByMouse: true
                    color: AppPalette.text
                    selectionColor: AppPalette.brand
                    selectedTextColor: "white"
                    font: Typeface.font(19, Font.Bold)
                    horizontalAlignment: TextEdit.AlignLeft // mirrored in right-to-left
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Chip {
                        objectName: "stateChip"
                        text: card.selection.shownStateText
                        foreground: AppPalette[card.selection.shownStateColors[0]]
                        background: AppPalette[card.selection.shownStateColors[1]]
                    }
                    Chip {
                        text: Texts.t(card.selection.shownIsVideo ? "ccVideo" : "ccVoice")
                        systemImage: card.selection.shownIsVideo ? "video.fill" : "phone.fill"
                        foreground: AppPalette.text2
                        background: AppPalette.elevated
                    }
                    Chip {
                        objectName: "spamChip"
                        visible: card.spam
                        text: Texts.t("callSpam")
                        systemImage: "xmark.bin"
                        foreground: AppPalette.danger
                        background: AppPalette.dangerSoft
                    }
                }
                AppText {
                    objectName: "waitLine"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: card.selection.waitLine
                    size: 12.5
                    color: AppPalette.text2
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }

        RowLayout {
            id: buttons
            Layout.alignment: card.sideBySide ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignLeft
            spacing: 10

            GlassButton {
                objectName: "spamButton"
                circular: true
                controlSize: ControlSize.Large
                enabled: !card.busy && !card.actions.markingSpam
                ToolTip.visible: hovered && Window.window !== null
                ToolTip.delay: 600
                ToolTip.text: Texts.t(card.spam ? "notSpam" : "callMarkSpamTip")
                Accessible.name: Texts.t(card.spam ? "notSpam" : "markSpam")
                contentItem: ButtonContent {
                    symbol: card.spam ? "tray.and.arrow.up" : "xmark.bin"
                    size: 13
                    weight: Font.DemiBold
                    color: card.spam ? AppPalette.brand : AppPalette.danger
                }
                onClicked: card.actions.toggleSpam()
            }
            GlassButton {
                objectName: "rejectButton"
                visible: card.queued
                controlSize: ControlSize.Large
                enabled: !card.busy
                text: Texts.t("ccReject")
                contentItem: ButtonContent {
                    symbol: "phone.down.fill"
                    text: Texts.t("ccReject")
                    size: 13
                    weight: Font.DemiBold
                    color: AppPalette.danger
                }
                onClicked: card.actions.reject()
            }
            ProminentButton {
                id: accept
                objectName: "acceptButton"
                visible: card.queued
                controlSize: ControlSize.Large
                enabled: !card.busy
                tint: AppPalette.success
                text: Texts.t(card.actions.accepting ? "ccAnswering" : "ccAcceptNow")
                symbol: card.actions.accepting ? "" : card.selection.shownIsVideo ? "video.fill" : "phone.fill"
                // While answering: a small spinner before the text.
                contentItem: RowLayout {
                    spacing: 8
                    BusyWheel {
                        objectName: "acceptProgress"
                        reduceMotion: card.reduceMotion
                        Layout.alignment: Qt.AlignVCenter
                        visible: card.actions.accepting
                        running: visible
                        implicitWidth: 14
                        implicitHeight: 14
                        padding: 0
                        palette.dark: "white"
                        Accessible.ignored: true
                    }
                    ButtonContent {
                        Layout.alignment: Qt.AlignVCenter
                        symbol: accept.symbol
                        text: accept.text
                        size: 13
                        weight: Font.DemiBold
                        color: "white"
                    }
                }
                onClicked: card.actions.accept()
            }
            ProminentButton {
                objectName: "endButton"
                visible: card.agentOnCall
                controlSize: ControlSize.Large
                enabled: !card.actions.ending
                tint: AppPalette.danger
                text: Texts.t("ccEnd")
                symbol: "phone.down.fill"
                onClicked: card.actions.end()
            }
        }
    }
}
