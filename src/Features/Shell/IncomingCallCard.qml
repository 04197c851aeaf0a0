import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The floating cards of calls that want the operator: the call a colleague handed over above
// the call that rings, both at the trailing edge, 12 apart; nothing when neither exists.
ColumnLayout {
    id: stack

    // The application model (AppModel), from the shell's root view.
    required property AppModel app

    readonly property alias cards: cards
    // The desktop's reduce-motion setting: the ring stands still.
    property bool reduceMotion: false

    spacing: 12

    CallCards {
        id: cards
        app: stack.app
    }

    HandedCallCard {
        reduceMotion: stack.reduceMotion
        app: stack.app
        objectName: "handedCard"
        Layout.alignment: Qt.AlignRight
        cards: cards
        visible: cards.handed
    }

    CallCard {
        id: ringing
        objectName: "ringingCard"
        Layout.alignment: Qt.AlignRight
        visible: cards.ringing
        tint: AppPalette.success
        // Read out as one alert: what rings and who calls; the buttons are its children.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: [Texts.t(cards.ringingVideo ? "incomingVideoCall" : "incomingVoiceCall"), cards.ringingName,
                          cards.ringingDetail].filter(part => part !== "").join(", ")

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Item {
                implicitWidth: 44
                implicitHeight: 44

                CallerAvatar {
                    objectName: "ringingAvatar"
                    reduceMotion: stack.reduceMotion
                    anchors.fill: parent
                    call: Object.keys(cards.ringingCall).length > 0 ? cards.ringingCall : undefined
                    sessionId: cards.ringingSessionId
                    size: 44
                }
                RingPulse {
                    objectName: "ringPulse"
                    anchors.fill: parent
                    visible: cards.ringing
                    reduceMotion: stack.reduceMotion
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                RowLayout {
                    spacing: 5
                    Symbol {
                        name: cards.ringingVideo ? "video.fill" : "phone.fill"
                        size: 11.5
                        color: AppPalette.success
                    }
                    AppText {
                        objectName: "ringingKind"
                        text: Texts.t(cards.ringingVideo ? "incomingVideoCall" : "incomingVoiceCall")
                        size: 11.5
                        weight: Font.DemiBold
                        color: AppPalette.success
                    }
                }
                AppText {
                    objectName: "ringingName"
                    Layout.fillWidth: true
                    text: cards.ringingName
                    size: 15
                    weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    objectName: "ringingDetail"
                    Layout.fillWidth: true
                    visible: cards.ringingDetail !== ""
                    text: cards.ringingDetail
                    size: 11.5
                    color: AppPalette.text2
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            enabled: !cards.busy

            GlassButton {
                objectName: "openDesk"
                text: Texts.t("callOpenDesk")
                onClicked: cards.openDesk()
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            ProminentButton {
                objectName: "declineCall"
                symbol: "phone.down.fill"
                text: Texts.t("ccReject")
                tint: AppPalette.danger
                onClicked: cards.decline()
            }
            ProminentButton {
                objectName: "answerCall"
                symbol: "phone.fill"
                text: Texts.t("callAnswer")
                tint: AppPalette.success
                onClicked: cards.answer()
            }
        }
    }
}
