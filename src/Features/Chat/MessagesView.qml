import QtQuick
import QtQuick.Controls.Basic
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat
import Vantik.ThreadView

// The open conversation's rows on the bottom-pinned list, with retry and discard on failed
// sends and a spinner while a thread with nothing to show yet loads.
PinnedMessageList {
    id: messages

    required property ChatModel chat
    property bool callDocked: false
    // Flips whenever the height left to the rows changes: a call docked or undocked above them,
    // or the composer below growing or shrinking (a pending file, more lines); at the bottom the
    // newest row then stays in sight.
    property bool heightChanged: false
    onCallDockedChanged: heightChanged = !heightChanged
    onBottomInsetChanged: heightChanged = !heightChanged
    // Read once per change of the record, not once per row: each read encodes the record.
    readonly property var conversation: chat.conversation

    threadId: chat.id
    rows: chat.thread.rows
    idRole: "rowId"
    sentCount: chat.thread.sentCount
    refit: heightChanged

    delegate: MessageRowView {
        id: rowView
        reduceMotion: messages.reduceMotion
        x: 20
        width: rowView.ListView.view.width - 40
        conversation: messages.conversation
        onRetry: messages.chat.retry(rowView.clientId || "")
        onDiscard: messages.chat.discardFailed(rowView.clientId || "")
    }

    // A long thread's first frame builds only the rows that fill the list, and none for the
    // cache above or below it: the older ones come once that frame is on screen.
    Binding {
        target: messages.chat.thread
        property: "firstRows"
        value: ChatGeometry.firstRows(messages.height)
    }
    Binding {
        target: messages.view
        property: "cacheBuffer"
        value: messages.chat.thread.partial ? 0 : 600
    }
    // The newest row comes alone first: the list lands on it, and the rows joining above it
    // are built only as far as they show.
    Connections {
        target: messages.chat.thread
        function onPartialChanged() {
            if (!messages.chat.thread.partial)
                return
            // The rows of the last conversation may still wait in the reuse pool (the newest
            // row can come in the same turn as the conversation), and rows join above this one
            // next: the pool is emptied first (see below).
            messages.view.reuseItems = false
            messages.view.reuseItems = true
            messages.view.positionViewAtEnd()
            // Off the very top, so the rows joining above it stay above it.
            messages.view.contentY = messages.view.originY - messages.view.topMargin + 1
        }
        function onRowsChanged() {
            if (messages.chat.thread.partial)
                messages.scrollToBottom(false)
        }
    }
    FrameWaiter {
        window: messages.Window.window
        waiting: messages.chat.thread.partial
        // Rows waiting in the reuse pool while rows are inserted above the shown ones come
        // back for wrong places in Qt 6.4 (and crash): the pool is emptied first.
        onDrawn: {
            messages.view.reuseItems = false
            messages.chat.thread.showAll()
            messages.view.reuseItems = true
        }
    }

    // One row built with the pane, never shown: the first thread opened in the process does not
    // pay for the first creation of a row (its types and their caches) between its click and
    // its frame.
    Loader {
        visible: false
        sourceComponent: MessageRowView {
            width: messages.width - 40
            rowId: ""
            side: "incoming"
            body: " "
            isAi: false
            senderName: ""
            avatarName: ""
            avatarUrl: ""
            attachments: []
            showAvatar: true
            showMeta: true
            pending: false
            failed: false
            clientId: ""
            meta: ""
        }
    }

    BusyWheel {
        objectName: "threadSpinner"
        reduceMotion: messages.reduceMotion
        anchors.centerIn: parent
        visible: messages.chat.loading && messages.chat.thread.rows.count === 0
        running: visible
    }
}
