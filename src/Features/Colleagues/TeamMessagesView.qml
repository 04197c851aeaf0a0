import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.Model
import Vantik.ThreadView

// The thread's rows on the bottom-pinned list: it lands on the newest row, follows new rows at
// the bottom and scrolls down after every send. While there are no rows, a spinner during the
// first load or a note that the thread is empty.
PinnedMessageList {
    id: messages

    required property ColleaguesModel model
    readonly property var peer: model.peer

    threadId: peer.userId || ""
    rows: model.thread.rows
    idRole: "rowId"
    sentCount: model.thread.sentCount
    refit: false

    Accessible.role: Accessible.List
    Accessible.name: Texts.t("teamMessages")

    delegate: TeamMessageRow {
        reduceMotion: messages.reduceMotion
        x: 20
        width: ListView.view.width - 40
        peerName: messages.peer.name || ""
        peerAvatar: messages.peer.avatarUrl
        onRetry: messages.model.retry(clientId || "")
        onDiscard: messages.model.discardFailed(clientId || "")
    }

    // A long thread's first frame builds only the rows that fill the list (none is under
    // 20 pt): the older ones come once that frame is on screen.
    Binding {
        target: messages.model.thread
        property: "firstRows"
        value: Math.ceil(messages.height / 20) + 8
    }
    // Rows are built as they come into sight, none ahead: the rows kept built beyond the
    // edges cost every scroll step more than building the next one does.
    Binding {
        target: messages.view
        property: "cacheBuffer"
        value: 0
    }
    FrameWaiter {
        window: messages.Window.window
        waiting: messages.model.thread.partial
        // Rows waiting in the reuse pool while rows are inserted above the shown ones come
        // back for wrong places in Qt 6.4 (and crash): the pool is emptied first.
        onDrawn: {
            messages.view.reuseItems = false
            messages.model.thread.showAll()
            messages.view.reuseItems = true
        }
    }

    BusyWheel {
        objectName: "threadSpinner"
        reduceMotion: messages.reduceMotion
        anchors.centerIn: parent
        visible: messages.model.thread.loading && messages.model.thread.rows.count === 0
        running: visible
        Accessible.name: Texts.t("teamMessages")
    }
    Column {
        objectName: "threadEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 320)
        visible: !messages.model.thread.loading && messages.model.thread.rows.count === 0
        spacing: 10
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64
            radius: 17
            color: AppPalette.elevated
            Symbol {
                anchors.centerIn: parent
                name: "bubble.left.and.bubble.right"
                size: 22
                color: AppPalette.text3
            }
        }
        AppText {
            width: parent.width
            text: Texts.t("colleagueThreadEmpty")
            size: 12.5
            color: AppPalette.text2
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
