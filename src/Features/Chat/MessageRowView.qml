import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Chat
import Vantik.ThreadView

// One row of a thread: a customer's bubble at the leading edge, an operator's or the AI's at
// the trailing edge of the interface's direction (the list itself is laid out left to right),
// a centred system line, or a day separator.
// A bubble's text takes its direction from its first letter. Failed rows carry retry and
// discard when the list passes them.
Item {
    id: row

    required property string rowId
    property bool reduceMotion: false
    required property string side
    required property string body
    required property bool isAi
    required property string senderName
    required property string avatarName
    required property var avatarUrl
    required property var attachments
    required property bool showAvatar
    required property bool showMeta
    required property bool pending
    required property bool failed
    required property var clientId
    required property string meta
    property var conversation: null
    property bool actions: failed
    signal retry
    signal discard

    readonly property bool outgoing: side === "outgoing"
    readonly property bool bubbleRow: side === "incoming" || side === "outgoing"
    readonly property bool atRight: ChatGeometry.bubbleAtRight(outgoing, AppEnvironment.rightToLeft)
    readonly property real columnWidth: Math.max(0, Math.min(560, width - 30 - 10 - 60))
    readonly property bool hasText: body.trim() !== ""
    // Pooled for reuse: its players, menu and selection go, so the next row starts clean.
    property bool pooled: false
    ListView.onPooled: {
        pooled = true
        if (bubble.copyMenu)
            bubble.copyMenu.close()
        bubble.selecting = false
    }
    ListView.onReused: pooled = false

    // A system line with nothing to say (a kind this client does not know, no body) takes no room.
    implicitHeight: bubbleRow ? Math.max(bubbles.implicitHeight, 30) : side === "system" ? (hasText ? systemLine.height + 16 : 0) : dayLine.height + 22
    opacity: outgoing && pending ? 0.6 : 1
    Accessible.role: Accessible.ListItem
    Accessible.name: (bubbleRow && senderName !== "" ? senderName + ": " : "") + body + (meta !== "" ? ", " + meta : "")
    Accessible.ignored: side === "system" && !hasText

    // Day separator; the parts of other kinds of rows are made only where they show.
    Loader {
        id: dayLine
        active: row.side === "day"
        visible: active
        y: 14
        width: row.width
        sourceComponent: RowLayout {
            spacing: 12
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.line }
            AppText {
                text: row.body
                size: 11
                weight: Font.DemiBold
                color: AppPalette.text3
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.line }
        }
    }

    // System line.
    Item {
        id: systemLine
        objectName: "systemLine"
        visible: row.side === "system" && row.hasText
        y: 8
        anchors.horizontalCenter: parent.horizontalCenter
        width: systemText.item ? Math.min(systemText.item.implicitWidth + 24, row.width) : 0
        height: systemText.item ? systemText.item.implicitHeight + 10 : 0
        Loader {
            anchors.fill: parent
            active: systemLine.visible
            sourceComponent: GlassCapsule {}
        }
        Loader {
            id: systemText
            anchors.centerIn: parent
            active: systemLine.visible
            sourceComponent: AppText {
                width: Math.min(implicitWidth, row.width - 24)
                text: row.body
                size: 11.5
                color: AppPalette.text2
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // Avatar slot: 30 wide whether or not the avatar shows, lined up with the last bubble.
    Item {
        visible: row.bubbleRow
        x: row.atRight ? row.width - 30 : 0
        width: 30
        height: row.height
        Loader {
            active: row.bubbleRow && row.showAvatar
            anchors.bottom: parent.bottom
            anchors.bottomMargin: row.showMeta ? 20 : 0
            anchors.horizontalCenter: parent.horizontalCenter
            sourceComponent: AvatarView {
            reduceMotion: row.reduceMotion
            size: 30
            name: row.avatarName
            imageURL: row.avatarUrl
            email: !row.outgoing && row.conversation && row.conversation.contacts ? row.conversation.contacts.email : undefined
            os: !row.outgoing && row.conversation ? row.conversation.visitorOs : undefined
            kind: row.outgoing ? (row.isAi ? AvatarView.Ai : AvatarView.Operator) : AvatarView.Visitor
            }
        }
    }

    ColumnLayout {
        id: bubbles
        visible: row.bubbleRow
        x: row.atRight ? row.width - 40 - width : 40
        width: row.columnWidth
        spacing: 4
        readonly property int edge: row.atRight ? Qt.AlignRight : Qt.AlignLeft

        Loader {
            objectName: "aiLabel"
            active: row.outgoing && row.isAi
            visible: active
            Layout.alignment: bubbles.edge
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            sourceComponent: Row {
                spacing: 4
                Symbol { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; size: 10.5; color: AppPalette.ai }
                AppText { text: ServerText.name(row.senderName); size: 10.5; weight: Font.DemiBold; color: AppPalette.ai }
            }
        }

        Repeater {
            model: row.bubbleRow && !row.pooled ? row.attachments : []
            AttachmentView {
                required property var modelData
                Layout.alignment: bubbles.edge
                attachment: modelData
                outgoing: row.outgoing
            }
        }

        Item {
            id: bubble
            objectName: "textBubble"
            visible: row.hasText
            readonly property bool rightToLeft: TextDirection.rightToLeft(row.body)
            // The text is drawn as plain text; a selectable copy takes its place while the
            // pointer is over the bubble or a selection is kept, and the menu is made on demand.
            property bool selecting: false
            property ChatMenu copyMenu: null
            Layout.alignment: bubbles.edge
            implicitWidth: Math.min(shown.implicitWidth + 28 + 1, row.columnWidth)
            implicitHeight: shown.implicitHeight + 17
            BubbleShape {
                anchors.fill: parent
                radius: 18
                tailRadius: 6
                tailRight: row.atRight
                stops: row.outgoing ? AppPalette.bubbleOutgoing : []
                color: row.outgoing ? "transparent" : AppPalette.bubbleIncoming
                borderColor: row.outgoing ? "transparent" : AppPalette.bubbleIncomingBorder
                borderWidth: row.outgoing ? 0 : 1
            }
            Text {
                id: shown
                objectName: "bubbleText"
                visible: !selectable.active
                x: 14
                y: 8
                width: parent.width - 28
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: row.body
                font: Typeface.font(13.5, Font.Normal)
                color: row.outgoing ? "white" : AppPalette.text
                horizontalAlignment: bubble.rightToLeft ? Text.AlignRight : Text.AlignLeft
            }
            Loader {
                id: selectable
                x: 14
                y: 8
                width: parent.width - 28
                active: bubble.selecting || hover.hovered
                sourceComponent: TextEdit {
                    objectName: "selectableText"
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: row.body
                    font: shown.font
                    color: shown.color
                    selectionColor: Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.35)
                    horizontalAlignment: bubble.rightToLeft ? TextEdit.AlignRight : TextEdit.AlignLeft
                    onSelectedTextChanged: bubble.selecting = selectedText !== ""
                }
            }
            HoverHandler {
                id: hover
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: {
                    if (!bubble.copyMenu)
                        bubble.copyMenu = copyMenuComponent.createObject(bubble)
                    bubble.copyMenu.popup()
                }
            }
            Component {
                id: copyMenuComponent
                ChatMenu {
                    ChatMenuItem {
                        objectName: "copyItem"
                        text: Texts.t("copy")
                        onTriggered: ChatText.copy(row.body)
                    }
                }
            }
        }

        RowLayout {
            id: caption
            objectName: "caption"
            visible: row.showMeta
            Layout.alignment: bubbles.edge
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 4
            spacing: 4
            readonly property color tone: row.failed ? AppPalette.danger : AppPalette.text3
            Symbol { visible: row.failed; name: "exclamationmark.circle.fill"; size: 10.5; color: AppPalette.danger }
            Symbol { visible: row.pending; name: "clock"; size: 9; color: caption.tone }
            AppText { text: row.meta; size: 10.5; color: caption.tone }
            Loader {
                active: row.failed && row.actions
                visible: active
                sourceComponent: Row {
                    spacing: 4
                    Button {
                        objectName: "retryRow"
                        flat: true
                        padding: 0
                        leftPadding: 4
                        background: null
                        contentItem: AppText { text: Texts.t("retry"); size: 10.5; weight: Font.DemiBold; color: AppPalette.danger }
                        onClicked: row.retry()
                    }
                    Button {
                        objectName: "discardRow"
                        flat: true
                        padding: 0
                        background: null
                        contentItem: AppText { text: Texts.t("discardUnsent"); size: 10.5; weight: Font.DemiBold; color: AppPalette.danger }
                        onClicked: row.discard()
                    }
                }
            }
        }
    }
}
