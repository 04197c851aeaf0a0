import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Contacts

// The conversations tab: the failed load's note, nothing while loading, the "no
// conversations" note, or one card per conversation in the server's order; a card opens its
// conversation in the inbox.
ColumnLayout {
    id: panel
    objectName: "contactChats"

    required property ContactsModel model
    property bool reduceMotion: false

    spacing: 8
    Accessible.role: Accessible.List
    Accessible.name: Texts.t("contactConversations")

    ContactEmptyNote {
        objectName: "chatsFailed"
        Layout.fillWidth: true
        visible: panel.model.detailError !== ""
        systemImage: "exclamationmark.triangle"
        text: panel.model.detailError
    }
    ContactEmptyNote {
        objectName: "chatsEmpty"
        Layout.fillWidth: true
        visible: panel.model.detailError === "" && panel.model.chatsLoaded && panel.model.chats.count === 0
        systemImage: "bubble.left.and.bubble.right"
        text: Texts.t("contactNoConversations")
    }
    Repeater {
        model: panel.model.detailError === "" && panel.model.chatsLoaded ? panel.model.chats : null
        ContactCard {
            id: card
            required property var record
            objectName: "chat-" + record.id
            Layout.fillWidth: true
            reduceMotion: panel.reduceMotion
            Accessible.name: ContactLook.chatSummary(record, AppEnvironment.language)
            onClicked: panel.model.openConversation(card.record.id)
            contentItem: ContactChatRow {
                reduceMotion: panel.reduceMotion
                chat: card.record
            }
        }
    }
}
