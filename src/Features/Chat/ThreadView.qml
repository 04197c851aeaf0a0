import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat

// One open conversation: header, docked call and banner over the message list, the composer
// under it, the details beside the thread (a wide column) or floating over it (a narrow one),
// and a drop target for files.
Item {
    id: thread

    required property ChatModel chat
    // Where the details go: beside the thread (kept in the preferences) or floating over it.
    required property PreferencesState preferences
    required property Navigation navigation
    required property real columnWidth
    property bool dockedHere: false
    property Component dockedCall: null
    // Scrolls land, the docked call's slot opens and the composer's ring changes at once while
    // the desktop asks for less motion.
    property bool reduceMotion: false

    property bool dropping: false
    readonly property var layout: ChatGeometry.columnLayout(columnWidth, preferences.detailsOpen,
                                                            navigation.detailsFloating)
    readonly property alias header: header
    readonly property alias messages: messages
    readonly property alias composer: composer

    // This pane shows the conversation while it exists: one activation of its model.
    property ChatModel shownChat: null
    function follow() {
        if (shownChat === chat)
            return
        if (shownChat)
            shownChat.deactivate()
        shownChat = chat
        if (shownChat)
            shownChat.activate()
    }
    onChatChanged: {
        dropping = false
        follow()
    }
    Component.onCompleted: follow()
    Component.onDestruction: if (shownChat) shownChat.deactivate()

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: threadArea
            objectName: "thread"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // A row taller or wider than the column (one long word, a huge attachment) is
            // never drawn outside it.
            clip: true

            Rectangle {
                anchors.fill: parent
                color: AppPalette.chatBackground
            }

            MessagesView {
                id: messages
                anchors.fill: parent
                chat: thread.chat
                callDocked: thread.dockedHere
                reduceMotion: thread.reduceMotion
                topInset: top.height
                bottomInset: composerBox.height
            }

            ColumnLayout {
                id: top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                spacing: 0

                ThreadHeader {
                    id: header
                    reduceMotion: thread.reduceMotion
                    Layout.fillWidth: true
                    chat: thread.chat
                    preferences: thread.preferences
                    navigation: thread.navigation
                    threadWidth: thread.layout.threadWidth
                    detailsBeside: thread.layout.wide
                }
                Item {
                    objectName: "dockedCallSlot"
                    Layout.fillWidth: true
                    Layout.preferredHeight: callLoader.implicitHeight
                    clip: true
                    Behavior on Layout.preferredHeight {
                        objectName: "callSlotGrow"
                        enabled: !thread.reduceMotion
                        NumberAnimation { duration: 320; easing.type: Easing.OutCubic }
                    }
                    Loader {
                        id: callLoader
                        width: parent.width
                        active: thread.dockedHere && thread.dockedCall !== null && thread.chat.conversation !== null
                        sourceComponent: thread.dockedCall
                        onLoaded: if (item.hasOwnProperty("call")) item.call = Qt.binding(() => CallCoordinator.call)
                    }
                }
                Banner {
                    objectName: "threadBanner"
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Layout.topMargin: 8
                    visible: thread.chat.thread.bannerShown
                    severity: thread.chat.thread.banner.severity
                    message: thread.chat.thread.banner.message
                    actionTitle: thread.chat.thread.banner.action === "retry" ? Texts.t("retry") : undefined
                    action: thread.chat.thread.banner.action === "retry" ? () => thread.chat.retry("") : null
                    closeAction: thread.chat.thread.bannerClosable ? () => thread.chat.clearNotice() : null
                }
            }

            Item {
                id: composerBox
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: composer.implicitHeight + 20
                ComposerView {
                    id: composer
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.bottomMargin: 14
                    chat: thread.chat
                    reduceMotion: thread.reduceMotion
                }
            }

            // The drop highlight lets clicks and the drop through.
            Rectangle {
                objectName: "dropHighlight"
                anchors.fill: parent
                anchors.margins: 12
                visible: thread.dropping && !thread.chat.aiMode
                radius: 18
                color: Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.06)
                border.width: 2
                border.color: AppPalette.brand
                RowLayout {
                    anchors.centerIn: parent
                    spacing: 6
                    Symbol { name: "paperclip"; size: 15; color: AppPalette.brand }
                    AppText { text: Texts.t("attachFile"); size: 15; weight: Font.DemiBold; color: AppPalette.brand }
                }
            }

            DropArea {
                anchors.fill: parent
                keys: ["text/uri-list"]
                onEntered: drag => thread.dropping = drag.hasUrls
                onExited: thread.dropping = false
                onDropped: drop => {
                    thread.dropping = false
                    if (thread.chat.aiMode || thread.chat.composer.recorder.isRecording || !drop.hasUrls || drop.urls.length === 0) {
                        drop.accepted = false
                        return
                    }
                    drop.accept()
                    thread.chat.composer.attachFile(drop.urls[0])
                }
            }
        }

        Rectangle {
            visible: thread.layout.sidePanel
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppPalette.line
        }
        Loader {
            objectName: "sidePanel"
            active: thread.layout.sidePanel
            visible: active
            Layout.fillHeight: true
            Layout.preferredWidth: thread.layout.sidePanelWidth
            sourceComponent: Rectangle {
                color: Qt.rgba(AppPalette.surface2.r, AppPalette.surface2.g, AppPalette.surface2.b, 0.6)
                DetailsPanel {
                    reduceMotion: thread.reduceMotion
                    anchors.fill: parent
                    chat: thread.chat
                }
            }
        }
    }

    Loader {
        objectName: "floatingPanel"
        active: thread.layout.floatingPanel
        visible: active
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: thread.layout.floatingWidth
        // Sized from its first binding: laid out at width 0 first, its wrapped rows keep stale heights.
        sourceComponent: Item {
            width: thread.layout.floatingWidth
            height: thread.height
            Rectangle {
                anchors.fill: parent
                anchors.margins: -4
                color: Qt.rgba(0, 0, 0, 0.09)
                radius: 8
            }
            Rectangle {
                anchors.fill: parent
                color: AppPalette.surface
            }
            DetailsPanel {
                reduceMotion: thread.reduceMotion
                anchors.fill: parent
                chat: thread.chat
            }
            Rectangle {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: 1
                color: AppPalette.line
            }
            Rectangle {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 10
                width: 22
                height: 22
                radius: 11
                color: AppPalette.elevated
                BorderlessButton {
                    objectName: "closeFloating"
                    anchors.fill: parent
                    symbol: "xmark"
                    symbolSize: 10
                    weight: Font.Bold
                    color: AppPalette.text2
                    toolTipText: Texts.t("close")
                    onClicked: thread.navigation.detailsFloating = false
                }
            }
        }
    }
}
