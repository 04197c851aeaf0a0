import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat
import Vantik.ThreadView

// The strip over the thread: avatar, name with state chips, e-mail and assignee, and the
// actions on the conversation (calls, take-over or assign, resolve or reopen, spam, the
// menu) and the details toggle. Every button calls one operation.
Item {
    id: header

    required property ChatModel chat
    property bool reduceMotion: false
    required property PreferencesState preferences
    required property Navigation navigation
    required property real threadWidth
    required property bool detailsBeside

    readonly property var conversation: chat.conversation
    readonly property bool loaded: conversation !== null && conversation !== undefined
    readonly property string status: loaded ? conversation.status : ""
    readonly property bool aiManaged: loaded && chat.aiMode
    readonly property bool titlesShown: threadWidth > ChatGeometry.titlesFrom
    readonly property string subtitle: loaded ? ChatText.joinDot([typeof contact("email") === "string" ? ServerText.name(contact("email")) : "",
                                                                   chat.actions.assigneeLine]) : ""

    function contact(field) {
        return loaded && conversation.contacts ? conversation.contacts[field] : undefined
    }
    function toggleDetails() {
        if (detailsBeside)
            preferences.detailsOpen = !preferences.detailsOpen
        else
            navigation.detailsFloating = !navigation.detailsFloating
    }

    implicitHeight: strip.implicitHeight + 8

    Shortcut {
        sequence: "Ctrl+Alt+I"
        // Not while the pane waits, built ahead, for a conversation.
        enabled: header.visible
        onActivated: header.toggleDetails()
    }
    Shortcut {
        sequence: "Ctrl+Shift+E"
        enabled: header.loaded && !header.chat.actions.busy
        onActivated: header.chat.actions.toggleStatus()
    }

    Glass {
        anchors.fill: strip
        radius: 18
    }

    RowLayout {
        id: strip
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        spacing: 12

        AvatarView {
            reduceMotion: header.reduceMotion
            Layout.leftMargin: 14
            Layout.topMargin: 9
            Layout.bottomMargin: 9
            size: 40
            kind: AvatarView.Visitor
            name: typeof header.contact("name") === "string" ? ServerText.line(header.contact("name")) : header.contact("name")
            email: header.contact("email")
            imageURL: header.contact("avatarUrl")
            os: header.loaded ? header.conversation.visitorOs : undefined
            countryCode: header.loaded ? header.conversation.visitorCountryCode : undefined
            presence: header.loaded ? header.status : undefined
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.minimumWidth: Math.min(implicitWidth, 120)
            spacing: 3
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                AppText {
                    objectName: "headerName"
                    // Shrinks (with an ellipsis) before the chips beside it do, and never grows
                    // past its text.
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: header.loaded ? ServerText.name(header.chat.title) : Texts.t("unknownVisitor")
                    size: 14.5
                    weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Chip {
                    objectName: "statusChip"
                    visible: header.loaded
                    text: header.loaded ? ChatText.statusLabel(header.status) : ""
                    foreground: AppPalette.status(header.status).foreground
                    background: AppPalette.status(header.status).background
                }
                Chip {
                    objectName: "priorityChip"
                    readonly property var priority: header.loaded ? header.conversation.priority : undefined
                    visible: priority === "high" || priority === "urgent" || priority === "low"
                    text: visible ? ChatText.priorityLabel(priority) : ""
                    foreground: AppPalette.priority(priority || "").foreground
                    background: AppPalette.priority(priority || "").background
                }
                Chip {
                    objectName: "aiChip"
                    visible: header.aiManaged
                    text: Texts.t("navInboxAi")
                    systemImage: "sparkles"
                    foreground: AppPalette.ai
                    background: AppPalette.aiSoft
                }
                Chip {
                    objectName: "spamChip"
                    visible: header.chat.actions.spam
                    text: Texts.t("spam")
                    systemImage: "xmark.bin"
                    foreground: AppPalette.danger
                    background: AppPalette.dangerSoft
                    HoverHandler { id: spamHover }
                    ToolTip.visible: spamHover.hovered
                    ToolTip.text: Texts.t("spamTip")
                }
                Item { Layout.fillWidth: true }
            }
            AppText {
                objectName: "headerSubtitle"
                Layout.fillWidth: true
                visible: header.loaded
                text: header.subtitle
                size: 11.5
                color: AppPalette.text2
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        Item {
            Layout.minimumWidth: 8
            Layout.fillWidth: true
        }

        GlassGroup {
            objectName: "headerActions"
            visible: header.loaded
            spacing: 6
            implicitWidth: actions.implicitWidth
            implicitHeight: actions.implicitHeight
            RowLayout {
                id: actions
                spacing: 6
                GlassButton {
                    objectName: "voiceCall"
                    visible: header.chat.actions.voiceCallable
                    symbol: "phone"
                    circular: true
                    controlSize: ControlSize.Large
                    ToolTip.visible: hovered
                    ToolTip.text: Texts.t("voiceCall")
                    onClicked: header.chat.actions.startCall("audio")
                }
                GlassButton {
                    objectName: "videoCall"
                    visible: header.chat.actions.videoCallable
                    symbol: "video"
                    circular: true
                    controlSize: ControlSize.Large
                    ToolTip.visible: hovered
                    ToolTip.text: Texts.t("videoCall")
                    onClicked: header.chat.actions.startCall("video")
                }
                GlassButton {
                    id: takeOver
                    objectName: "takeOver"
                    readonly property string key: header.aiManaged ? "takeOver" : "assignToMe"
                    visible: header.chat.actions.canTakeOver
                    enabled: !header.chat.actions.busy
                    implicitHeight: 30
                    leftPadding: header.titlesShown ? 12 : 0
                    rightPadding: leftPadding
                    implicitWidth: header.titlesShown ? takeOverLabel.implicitWidth + 24 : 30
                    contentItem: Item {
                        AdaptiveLabel {
                            id: takeOverLabel
                            anchors.centerIn: parent
                            symbol: header.aiManaged ? "person.wave.2" : "person.badge.plus"
                            title: Texts.t(takeOver.key)
                            showTitle: header.titlesShown
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: Texts.t(key)
                    onClicked: header.chat.actions.assignToMe()
                }
                ProminentButton {
                    id: resolve
                    objectName: "resolve"
                    readonly property string key: header.chat.actions.closed ? "reopen" : "markResolved"
                    tint: header.chat.actions.closed ? AppPalette.brand : AppPalette.success
                    enabled: !header.chat.actions.busy
                    implicitHeight: 30
                    implicitWidth: header.titlesShown ? resolveLabel.implicitWidth + 24 : 30
                    contentItem: Item {
                        AdaptiveLabel {
                            id: resolveLabel
                            anchors.centerIn: parent
                            symbol: header.chat.actions.closed ? "arrow.uturn.backward" : "checkmark"
                            title: Texts.t(resolve.key)
                            showTitle: header.titlesShown
                            color: "white"
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: Texts.t(key)
                    onClicked: header.chat.actions.toggleStatus()
                }
                GlassButton {
                    objectName: "spamButton"
                    symbol: header.chat.actions.spam ? "tray.and.arrow.up" : "xmark.bin"
                    circular: true
                    controlSize: ControlSize.Large
                    enabled: !header.chat.actions.busy
                    Accessible.name: Texts.t(header.chat.actions.spam ? "notSpam" : "markSpam")
                    contentItem: Item {
                        Symbol {
                            anchors.centerIn: parent
                            name: header.chat.actions.spam ? "tray.and.arrow.up" : "xmark.bin"
                            size: 15
                            color: header.chat.actions.spam ? AppPalette.brand : AppPalette.danger
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: Texts.t(header.chat.actions.spam ? "notSpam" : "markSpamTip")
                    onClicked: header.chat.actions.toggleSpam()
                }
                ConversationMenu {
                    objectName: "conversationMenu"
                    chat: header.chat
                    conversation: header.conversation
                }
            }
        }

        GlassButton {
            objectName: "detailsToggle"
            Layout.rightMargin: 14
            symbol: "sidebar.trailing"
            circular: true
            controlSize: ControlSize.Large
            ToolTip.visible: hovered
            ToolTip.text: Texts.t("details")
            onClicked: header.toggleDetails()
        }
    }
}
