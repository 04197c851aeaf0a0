import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The card of a call a colleague handed over: who calls, who handed it over and why, the
// last failed join, and the buttons to close the card or join the call.
CallCard {
    id: card

    // The application model (AppModel), from the shell's root view.
    property bool reduceMotion: false
    required property AppModel app

    required property CallCards cards

    tint: AppPalette.brand
    Accessible.role: Accessible.AlertMessage
    Accessible.name: [Texts.t("callHandedTitle"), card.cards.handedName, card.cards.handedDetail,
                      card.cards.handedError].filter(part => part !== "").join(", ")

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        AvatarView {
            reduceMotion: card.reduceMotion
            name: card.cards.handedName
            email: card.cards.handedEmail !== "" ? card.cards.handedEmail : undefined
            size: 44
            kind: AvatarView.Visitor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            RowLayout {
                spacing: 5
                Symbol {
                    name: "arrow.left.arrow.right"
                    size: 11.5
                    color: AppPalette.brand
                }
                AppText {
                    text: Texts.t("callHandedTitle")
                    size: 11.5
                    weight: Font.DemiBold
                    color: AppPalette.brand
                }
            }
            AppText {
                objectName: "handedName"
                Layout.fillWidth: true
                text: card.cards.handedName
                size: 15
                weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "handedDetail"
                Layout.fillWidth: true
                visible: card.cards.handedDetail !== ""
                text: card.cards.handedDetail
                size: 11.5
                color: AppPalette.text2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }
    }

    AppText {
        objectName: "handedError"
        Layout.fillWidth: true
        visible: card.cards.handedError !== ""
        text: card.cards.handedError
        size: 11.5
        color: AppPalette.danger
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 3
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        GlassButton {
            objectName: "closeHanded"
            text: Texts.t("close")
            onClicked: card.cards.closeHanded()
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        ProminentButton {
            objectName: "joinHanded"
            symbol: card.cards.handedVideo ? "video.fill" : "phone.fill"
            text: Texts.t("callJoin")
            tint: AppPalette.success
            enabled: !card.cards.joining
            onClicked: card.cards.join()
        }
    }
}
