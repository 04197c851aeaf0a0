import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat

// The conversation column: the open conversation of the inbox, or an empty state. One thread
// view shows whichever conversation is open: another conversation swaps its model, and the
// parts that hold transient state (the composer's popovers, the inputs of the details) start
// anew on the swap.
//
// The call window's docked panel fills the `dockedCall` seam (a component taking `call`); it
// shows while the running call is docked in this conversation.
Item {
    id: view
    objectName: "chatView"

    required property InboxModel inbox
    required property PreferencesState preferences
    required property Navigation navigation
    property bool dockedHere: view.chat !== null && CallCoordinator.dockedConversationId === view.chat.id
    property Component dockedCall: null
    property bool reduceMotion: false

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
            title: Texts.t("noConversationSelected")
            message: Texts.t("noConversationSelectedBody")
            tint: AppPalette.brand
        }
        CampaignCard {
            Layout.preferredWidth: 420
            Layout.alignment: Qt.AlignHCenter
            placement: "chat_empty"
            reduceMotion: view.reduceMotion
        }
    }

    // Once the list's first frame is on screen the thread view is built, hidden, over the
    // inbox's standby conversation: the first open only fills it.
    property bool prebuilt: false
    FrameWaiter {
        window: view.Window.window
        waiting: !view.prebuilt && !view.inbox.loading
        onDrawn: view.prebuilt = true
    }

    Loader {
        id: threadLoader
        anchors.fill: parent
        active: view.chat !== null || view.prebuilt
        visible: view.chat !== null
        sourceComponent: threadComponent
    }

    Component {
        id: threadComponent
        ThreadView {
            chat: view.chat ?? view.inbox.standby
            preferences: view.preferences
            navigation: view.navigation
            columnWidth: view.width
            dockedHere: view.dockedHere
            dockedCall: view.dockedCall
            reduceMotion: view.reduceMotion
        }
    }
}
