import QtQuick
import QtQuick.Controls.Basic
import Vantik.DesignSystem
import Vantik.ThreadView

// A thread's rows, oldest at the top, kept at the newest row: it lands on the bottom when a
// thread is shown, follows new rows at the bottom, scrolls down after a send and holds the
// bottom when its height changes; scrolled up, it counts changes of the newest row on a jump
// button. "At the bottom" is the visibility of a 1-pt sentinel under the last row, never a
// measured offset (lazily built rows of varying height make those guesses). The rows are laid
// out left to right in every language; the jump button follows the interface direction. While
// the desktop asks for less motion (`reduceMotion`) every scroll lands at once and the jump
// button comes and goes without fading.
Item {
    id: pinned

    property string threadId
    // Either the rows model with its id role, or lastId and isEmpty by hand.
    property var rows: null
    property string idRole: ""
    property string lastId
    property bool isEmpty: true
    property int sentCount: 0
    property bool refit: false
    property alias delegate: view.delegate
    // Heights laid over the list's top and bottom (header, composer): content scrolls under them.
    property real topInset: 0
    property real bottomInset: 0
    property bool reduceMotion: false

    readonly property alias view: view
    readonly property alias controller: controller
    // The footer's only child.
    readonly property Item sentinel: view.footerItem ? view.footerItem.children[0] : null
    readonly property bool sentinelVisible: {
        const footer = view.footerItem
        const mark = pinned.sentinel
        if (!footer || !mark)
            return true
        const top = footer.y + mark.y
        view.contentY; view.height; view.contentHeight
        return top + 1 > view.contentY + pinned.topInset - 1 && top < view.contentY + view.height - pinned.bottomInset + 1
    }
    onSentinelVisibleChanged: controller.setSentinelVisible(sentinelVisible)

    // Where the sentinel's bottom meets the bottom of the visible part (above the composer).
    function endY() {
        return Math.max(view.originY - view.topMargin, view.originY + view.contentHeight + view.bottomMargin - view.height)
    }
    function scrollToBottom(animated) {
        glide.stop()
        view.forceLayout()
        if (!animated || pinned.reduceMotion) {
            view.contentY = endY()
            return
        }
        glide.from = view.contentY
        glide.to = endY()
        glide.start()
    }

    PinnedListController {
        id: controller
        threadId: pinned.threadId
        rows: pinned.rows
        idRole: pinned.idRole
        sentCount: pinned.sentCount
        refit: pinned.refit
        onScrollToBottom: animated => pinned.scrollToBottom(animated)
    }
    Binding {
        target: controller
        property: "lastId"
        value: pinned.lastId
        when: pinned.rows === null
    }
    Binding {
        target: controller
        property: "isEmpty"
        value: pinned.isEmpty
        when: pinned.rows === null
    }
    Component.onCompleted: controller.start()
    Component.onDestruction: controller.leave()

    NumberAnimation {
        id: glide
        target: view
        property: "contentY"
        duration: 250
        easing.type: Easing.OutCubic
        onFinished: {
            view.forceLayout()
            view.contentY = pinned.endY()
        }
    }

    ListView {
        id: view
        objectName: "pinnedRows"
        anchors.fill: parent
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        model: pinned.rows
        spacing: 2
        topMargin: 12 + pinned.topInset
        bottomMargin: 12 + pinned.bottomInset
        cacheBuffer: 600
        // Rows leaving the view wait in a pool for the next ones instead of being rebuilt.
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            topPadding: pinned.topInset
            bottomPadding: pinned.bottomInset
        }
        footer: Item {
            width: ListView.view ? ListView.view.width : 0
            height: 3
            Item {
                id: sentinel
                objectName: "pinned-list-bottom"
                y: 2
                width: parent.width
                height: 1
            }
        }
    }

    Item {
        id: jump
        objectName: "jumpButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 18
        anchors.bottomMargin: 12 + pinned.bottomInset
        width: 36
        height: 36
        readonly property bool shown: controller.jumpVisible
        visible: opacity > 0
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.6
        Behavior on opacity {
            objectName: "jumpFade"
            enabled: !controller.landing && !controller.isEmpty && !pinned.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
        Behavior on scale {
            objectName: "jumpGrow"
            enabled: !controller.landing && !controller.isEmpty && !pinned.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }

        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.12)
        }
        Glass {
            anchors.fill: parent
            capsule: true
            interactive: true
        }
        Symbol {
            anchors.centerIn: parent
            name: "chevron.down"
            size: 14
            color: AppPalette.text
        }
        TapHandler {
            onTapped: pinned.scrollToBottom(true)
        }
        HoverHandler {
            id: jumpHover
        }
        ToolTip.visible: jumpHover.hovered
        ToolTip.text: Texts.t("jumpToLatest")

        Rectangle {
            objectName: "unseenBadge"
            visible: controller.unseen >= 1
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.rightMargin: -6
            anchors.topMargin: -6
            height: 18
            width: Math.max(18, count.implicitWidth + 10)
            radius: 9
            color: AppPalette.brand
            AppText {
                id: count
                objectName: "unseenCount"
                anchors.centerIn: parent
                text: ChatText.localize(String(controller.unseen))
                size: 10.5
                weight: Font.Bold
                color: "white"
            }
        }
    }
}
