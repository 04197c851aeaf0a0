import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The card of the call that rings: who calls and what, then open the desk, decline or answer.
CallCard {
    id: card

    required property CallCards cards
    property bool reduceMotion: false

    objectName: "ringingCard"
    tint: AppPalette.success
    // Read out as one alert: what rings and who calls; the buttons are its children.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: [Texts.t(card.cards.ringingVideo ? "incomingVideoCall" : "incomingVoiceCall"), card.cards.ringingName,
                      card.cards.ringingDetail].filter(part => part !== "").join(", ")

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Item {
            implicitWidth: 44
            implicitHeight: 44

            CallerAvatar {
                objectName: "ringingAvatar"
                reduceMotion: card.reduceMotion
                anchors.fill: parent
                call: Object.keys(card.cards.ringingCall).length > 0 ? card.cards.ringingCall : undefined
                sessionId: card.cards.ringingSessionId
                size: 44
            }
            RingPulse {
                objectName: "ringPulse"
                anchors.fill: parent
                visible: card.cards.ringing
                reduceMotion: card.reduceMotion
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            RowLayout {
                spacing: 5
                Symbol {
                    name: card.cards.ringingVideo ? "video.fill" : "phone.fill"
                    size: 11.5
                    color: AppPalette.success
                }
                AppText {
                    objectName: "ringingKind"
                    text: Texts.t(card.cards.ringingVideo ? "incomingVideoCall" : "incomingVoiceCall")
                    size: 11.5
                    weight: Font.DemiBold
                    color: AppPalette.success
                }
            }
            AppText {
                objectName: "ringingName"
                Layout.fillWidth: true
                text: card.cards.ringingName
                size: 15
                weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "ringingDetail"
                Layout.fillWidth: true
                visible: card.cards.ringingDetail !== ""
                text: card.cards.ringingDetail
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
        enabled: !card.cards.busy

        GlassButton {
            objectName: "openDesk"
            text: Texts.t("callOpenDesk")
            onClicked: card.cards.openDesk()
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
            onClicked: card.cards.decline()
        }
        ProminentButton {
            objectName: "answerCall"
            symbol: "phone.fill"
            text: Texts.t("callAnswer")
            tint: AppPalette.success
            onClicked: card.cards.answer()
        }
    }
}
