import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.ThreadView

// One row of a team thread: the colleague's bubble at the left with their avatar, the user's
// at the right (the list is left to right in every language), or a day separator. A bubble's
// text takes its direction from its first letter; a message being sent is faded with a clock,
// one an earlier run could not send offers to send it again or to give it up.
Item {
    id: row

    required property string rowId
    property bool reduceMotion: false
    required property string side
    required property string body
    required property var attachments
    required property bool showAvatar
    required property bool showMeta
    required property bool pending
    required property bool failed
    required property var clientId
    required property string meta
    property string peerName
    property var peerAvatar
    signal retry
    signal discard

    readonly property bool outgoing: side === "outgoing"
    readonly property bool bubbleRow: side === "incoming" || side === "outgoing"
    // Outgoing at the trailing edge of the interface's direction, incoming at the leading one.
    readonly property bool atRight: ChatGeometry.bubbleAtRight(outgoing, AppEnvironment.rightToLeft)
    readonly property real columnWidth: Math.max(0, Math.min(520, width - 40 - 60))
    readonly property bool hasText: body.trim() !== ""
    property bool pooled: false
    ListView.onPooled: {
        pooled = true
        bubble.closeMenu()
        if (editor.item)
            editor.item.deselect()
    }
    ListView.onReused: pooled = false

    implicitHeight: bubbleRow ? Math.max(bubbles.implicitHeight, 30) : side === "day" ? dayLine.height + 22 : 0
    opacity: outgoing && pending ? 0.6 : 1
    Accessible.role: Accessible.ListItem
    Accessible.name: side === "day" ? body
                                    : (outgoing ? "" : peerName + ": ") + body
                                      + (attachments.length > 0 ? (body !== "" ? ", " : "") + attachments.map(a => a.fileName).join(", ") : "")
                                      + (meta !== "" ? ", " + meta : "")
    Accessible.ignored: !bubbleRow && side !== "day"

    // The row's area down to the next row, as one node: a scroll step's repainted area stays a
    // few large rectangles (RowExtent).
    RowExtent {
        width: row.width
        height: row.height + (row.ListView.view ? row.ListView.view.spacing : 0)
    }

    // Day separator, made for day rows only: rows build only the parts they show.
    Loader {
        id: dayLine
        active: row.side === "day"
        y: 14
        width: row.width
        sourceComponent: RowLayout {
            objectName: "daySeparator"
            spacing: 12
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.line }
            Item {
                implicitWidth: dayText.implicitWidth + 20
                implicitHeight: dayText.implicitHeight + 6
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: AppPalette.elevated
                }
                AppText {
                    id: dayText
                    anchors.centerIn: parent
                    text: row.body
                    size: 11
                    weight: Font.DemiBold
                    color: AppPalette.text3
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.line }
        }
    }

    // Avatar column, incoming only: 30 wide whether or not the avatar shows.
    Loader {
        active: row.side === "incoming" && row.showAvatar
        x: row.atRight ? row.width - 30 : 0
        width: 30
        height: row.height
        sourceComponent: Item {
            AvatarView {
                reduceMotion: row.reduceMotion
                anchors.bottom: parent.bottom
                anchors.bottomMargin: row.showMeta ? 20 : 0
                anchors.horizontalCenter: parent.horizontalCenter
                size: 30
                kind: AvatarView.Operator
                name: row.peerName
                imageURL: row.peerAvatar
            }
        }
    }

    // A plain column, not a layout: a layout keeps the attachments the row's reuse destroys in
    // its cache until its next polish, and moving the row before then lays out freed items.
    Column {
        id: bubbles
        visible: row.bubbleRow
        x: row.atRight ? row.width - width - (row.outgoing ? 0 : 40) : (row.outgoing ? 0 : 40)
        width: row.columnWidth
        spacing: 4
        bottomPadding: caption.active ? 4 : 0
        readonly property int edge: row.atRight ? Qt.AlignRight : Qt.AlignLeft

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
            textWidth: measure.implicitWidth
            textHeight: plainText.implicitHeight
            AppText {
                id: measure
                visible: false
                text: row.body
                size: 13.5
                lineHeight: 1
            }
            // The text is drawn plain; the selectable editor, costly to build for every row
            // scrolling past, comes in under the pointer and stays while it holds the focus or a
            // selection.
            HoverHandler {
                id: hover
            }
            Text {
                id: plainText
                objectName: "bubbleText"
                visible: !editor.active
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
                id: editor
                readonly property bool held: item !== null && (item.activeFocus || item.selectedText !== "")
                active: row.hasText && !row.pooled && (hover.hovered || held)
                x: 14
                y: 8
                width: parent.width - 28
                sourceComponent: TextEdit {
                    objectName: "bubbleText"
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: row.body
                    font: bubble.textFont
                    color: bubble.textColor
                    selectionColor: bubble.selectionColor
                    horizontalAlignment: bubble.rightToLeft ? TextEdit.AlignRight : TextEdit.AlignLeft
                }
            }
        }

        Loader {
            id: caption
            active: row.showMeta
            visible: active
            x: row.atRight ? bubbles.width - width - 8 : 8
            width: item ? Math.min(item.implicitWidth, bubbles.width - 16) : 0
            sourceComponent: RowCaption {
                meta: row.meta
                pending: row.pending
                failed: row.failed
                onRetry: row.retry()
                onDiscard: row.discard()
            }
        }
    }
}
