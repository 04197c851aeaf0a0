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
        bubble.closeMenu()
        bubble.selecting = false
    }
    ListView.onReused: pooled = false

    // A system line with nothing to say (a kind this client does not know, no body) takes no room.
    implicitHeight: bubbleRow ? Math.max(bubbles.implicitHeight, 30) : side === "system" ? (hasText ? systemLine.height + 16 : 0) : dayLine.height + 22
    opacity: outgoing && pending ? 0.6 : 1
    Accessible.role: Accessible.ListItem
    Accessible.name: (bubbleRow && senderName !== "" ? senderName + ": " : "") + body + (meta !== "" ? ", " + meta : "")
    Accessible.ignored: side === "system" && !hasText

    // The row's area down to the next row, as one node: a scroll step's repainted area stays a
    // few large rectangles (RowExtent).
    RowExtent {
        width: row.width
        height: row.height + (row.ListView.view ? row.ListView.view.spacing : 0)
    }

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

    // System line: one loader, so rows of other kinds carry none of its parts.
    Loader {
        id: systemLine
        objectName: "systemLine"
        active: row.side === "system" && row.hasText
        visible: active
        y: 8
        anchors.horizontalCenter: parent.horizontalCenter
        sourceComponent: Item {
            width: Math.min(systemText.implicitWidth + 24, row.width)
            height: systemText.implicitHeight + 10
            GlassCapsule {
                anchors.fill: parent
            }
            AppText {
                id: systemText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, row.width - 24)
                text: row.body
                size: 11.5
                color: AppPalette.text2
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // Avatar: in a 30-wide slot whether or not it shows, lined up with the last bubble.
    Loader {
        objectName: "rowAvatar"
        active: row.bubbleRow && row.showAvatar
        x: row.atRight ? row.width - 30 : 0
        y: row.height - 30 - (row.showMeta ? 20 : 0)
        width: 30
        height: 30
        // Drawn once into an image of its own: a scrolling thread moves one picture per avatar
        // instead of its discs, glyph and ring. The image is made again for each message the
        // row comes back for: the software renderer kept the last message's picture on a
        // reused row (the customer's face on an operator's answer).
        sourceComponent: Item {
            layer.enabled: !row.pooled
            AvatarView {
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

    // A plain column, not a layout: a layout keeps the attachments the row's reuse destroys in
    // its cache until its next polish, and moving the row before then lays out freed items.
    Column {
        id: bubbles
        visible: row.bubbleRow
        x: row.atRight ? row.width - 40 - width : 40
        width: row.columnWidth
        spacing: 4
        bottomPadding: caption.visible ? 4 : 0
        readonly property int edge: row.atRight ? Qt.AlignRight : Qt.AlignLeft

        Loader {
            objectName: "aiLabel"
            active: row.outgoing && row.isAi
            visible: active
            x: row.atRight ? bubbles.width - width - 8 : 8
            sourceComponent: Row {
                spacing: 4
                Symbol { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; size: 10.5; color: AppPalette.ai }
                AppText { text: ServerText.name(row.senderName); size: 10.5; weight: Font.DemiBold; color: AppPalette.ai }
            }
        }

        RowAttachments {
            model: row.bubbleRow && !row.pooled ? row.attachments : []
            outgoing: row.outgoing
            edge: bubbles.edge
        }

        TextBubble {
            id: bubble
            visible: row.hasText
            x: row.atRight ? bubbles.width - width : 0
            body: row.body
            outgoing: row.outgoing
            atRight: row.atRight
            maxWidth: row.columnWidth
            // Measured unwrapped: the wrapped text's own width, read back through the bubble it
            // sizes, narrows the bubble once nothing lays it out later.
            textWidth: measure.implicitWidth
            textHeight: shown.implicitHeight
            Text {
                id: measure
                visible: false
                textFormat: Text.PlainText
                text: row.body
                font: bubble.textFont
            }
            // The text is drawn as plain text; a selectable copy takes its place while the
            // pointer is over the bubble or a selection is kept.
            property bool selecting: false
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
                font: bubble.textFont
                color: bubble.textColor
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
                    selectionColor: bubble.selectionColor
                    horizontalAlignment: bubble.rightToLeft ? TextEdit.AlignRight : TextEdit.AlignLeft
                    onSelectedTextChanged: bubble.selecting = selectedText !== ""
                }
            }
            HoverHandler {
                id: hover
            }
        }

        RowCaption {
            id: caption
            visible: row.showMeta
            x: row.atRight ? bubbles.width - width - 8 : 8
            width: Math.min(implicitWidth, bubbles.width - 16)
            meta: row.meta
            pending: row.pending
            failed: row.failed
            actions: row.actions
            onRetry: row.retry()
            onDiscard: row.discard()
        }
    }
}
