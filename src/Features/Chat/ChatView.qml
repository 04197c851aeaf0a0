import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat

// The conversation column: the open conversation of the inbox, or an empty state. Another
// conversation rebuilds the whole thread, so every transient state inside starts anew.
//
// The calls section fills the call seams: `dockedCall` (a component taking `call`) and
// `dockedHere` while the running call is docked in this conversation; `callRequested` starts
// a call from the header.
Item {
    id: view

    required property InboxModel inbox
    property bool dockedHere: false
    property Component dockedCall: null
    signal callRequested(var conversation, string channel)

    readonly property ChatModel chat: inbox.chat
    readonly property alias thread: threadLoader.item

    Rectangle {
        anchors.fill: parent
        color: AppPalette.chatBackground
    }

    ColumnLayout {
        objectName: "noConversation"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        visible: view.chat === null
        spacing: 18
        EmptyState {
            Layout.alignment: Qt.AlignHCenter
            systemImage: "bubble.left.and.text.bubble.right"
            title: AppEnvironment.text("noConversationSelected", AppEnvironment.language)
            message: AppEnvironment.text("noConversationSelectedBody", AppEnvironment.language)
            tint: AppPalette.brand
        }
        CampaignCard {
            Layout.preferredWidth: 420
            Layout.alignment: Qt.AlignHCenter
            placement: "chat_empty"
        }
    }

    Loader {
        id: threadLoader
        anchors.fill: parent
        active: view.chat !== null
        // Keyed by the conversation id: a new conversation is a new thread.
        sourceComponent: view.chat ? threadComponent : null
        property string chatId: view.chat ? view.chat.id : ""
        onChatIdChanged: {
            active = false
            active = view.chat !== null
        }
    }

    Component {
        id: threadComponent
        ThreadView {
            chat: view.chat
            columnWidth: view.width
            dockedHere: view.dockedHere
            dockedCall: view.dockedCall
            onCallRequested: (conversation, channel) => view.callRequested(conversation, channel)
        }
    }
}
