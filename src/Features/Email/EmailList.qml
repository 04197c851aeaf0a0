import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The mailbox column: header (title, unread count, refresh, new mail, the connected address),
// search, the folder switch, the threads with paging at the end, the loading, not-connected
// and empty states, and the load error with its retry. Every action is a call on the model.
Item {
    id: page
    objectName: "emailList"

    required property EmailModel model
    property PreferencesState preferences
    // Rows appear and move without gliding while the desktop asks for less motion.
    property bool reduceMotion: false

    readonly property alias list: list
    readonly property bool persian: AppEnvironment.language === "fa"

    Component.onCompleted: page.model.activate()
    Component.onDestruction: page.model.deactivate()

    Shortcut {
        sequence: "Ctrl+R"
        onActivated: page.model.refresh()
    }
    Shortcut {
        sequence: "Ctrl+N"
        onActivated: page.model.compose.composing = true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            objectName: "emailHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                AppText {
                    objectName: "emailTitle"
                    Layout.fillWidth: implicitWidth > width
                    Layout.maximumWidth: implicitWidth
                    text: Texts.t("emailInbox")
                    size: 20
                    weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Chip {
                    objectName: "emailUnreadChip"
                    visible: page.model.threads.unreadCount >= 1
                    text: EmailLook.count(page.model.threads.unreadCount)
                    foreground: AppPalette.brand
                    background: AppPalette.brandSoft
                }
                Item {
                    Layout.fillWidth: true
                }
                BorderlessButton {
                    objectName: "emailRefresh"
                    symbol: "arrow.clockwise"
                    symbolSize: 14
                    toolTipText: Texts.t("refresh")
                    Accessible.name: Texts.t("refresh")
                    onClicked: page.model.refresh()
                }
                BorderlessButton {
                    objectName: "emailNew"
                    symbol: "square.and.pencil"
                    symbolSize: 14
                    toolTipText: Texts.t("newEmail")
                    Accessible.name: Texts.t("newEmail")
                    onClicked: page.model.compose.composing = true
                }
            }
            RowLayout {
                objectName: "emailConnectedAs"
                visible: page.model.mailboxAddress !== ""
                spacing: 4
                Symbol {
                    name: "checkmark.seal.fill"
                    size: 11
                    color: AppPalette.text2
                }
                AppText {
                    Layout.fillWidth: true
                    text: Texts.t("emailConnectedAs", { email: page.model.mailboxAddress })
                    textFormat: Text.PlainText
                    size: 11
                    color: AppPalette.text2
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }

        SearchField {
            objectName: "emailSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            prompt: Texts.t("emailSearch")
            text: page.model.threads.search
            onTextChanged: if (text !== page.model.threads.search) page.model.threads.search = text
        }

        EmailSegments {
            objectName: "emailFolders"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            accessibleName: Texts.t("emailThreads")
            // Mirrored layout already reverses the row for Persian.
            choices: [
                { value: "all", title: Texts.t("emailFolderAll") },
                { value: "unread", title: Texts.t("emailFolderUnread") },
                { value: "starred", title: Texts.t("emailFolderStarred") }
            ]
            selected: page.model.threads.folder
            onPick: value => page.model.threads.folder = value
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.line
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "emailRows"
                Accessible.role: Accessible.List
                Accessible.name: Texts.t("emailThreads")
                anchors.fill: parent
                clip: true
                model: page.model.threads.rows
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                currentIndex: -1
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    id: cell
                    required property string threadId
                    required property string counterpartName
                    required property string counterpartEmail
                    required property string avatarName
                    required property int more
                    required property string subjectText
                    required property string preview
                    required property var lastMessageAt
                    required property bool unread
                    required property bool starred
                    required property var visibleLabels

                    width: ListView.view.width
                    implicitHeight: selectable.implicitHeight + 2
                    Accessible.role: Accessible.ListItem
                    Accessible.name: [cell.counterpartName,
                                      cell.subjectText !== "" ? cell.subjectText : Texts.t("emailNoSubject"),
                                      cell.preview].filter(t => t !== "").map(t => ServerText.line(t)).join(", ")
                    Accessible.selected: selectable.selected
                    Accessible.onPressAction: selectable.clicked()

                    SelectableRow {
                        id: selectable
                        objectName: "row-" + cell.threadId
                        Accessible.ignored: true
                        reduceMotion: page.reduceMotion
                        anchors.fill: parent
                        anchors.topMargin: 1
                        anchors.bottomMargin: 1
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        selected: page.model.reader.selectedId === cell.threadId
                        onClicked: page.model.select(cell.threadId)
                        contentItem: EmailRow {
                            reduceMotion: page.reduceMotion
                            fullWidth: cell.width - selectable.anchors.leftMargin - selectable.anchors.rightMargin -
                                       selectable.leftPadding - selectable.rightPadding
                            threadId: cell.threadId
                            name: cell.counterpartName
                            avatarName: cell.avatarName
                            email: cell.counterpartEmail
                            more: cell.more
                            subject: cell.subjectText
                            preview: cell.preview
                            lastMessageAt: cell.lastMessageAt
                            unread: cell.unread
                            starred: cell.starred
                            labels: cell.visibleLabels
                            onStarClicked: page.model.toggleStar(cell.threadId)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        onClicked: mouse => menu.openFor(cell, cell.threadId, cell.unread, cell.starred, mouse.x, mouse.y)
                    }
                }

                footer: Item {
                    width: ListView.view.width
                    visible: page.model.threads.hasOlder && list.count > 0
                    height: visible ? 40 : 0
                    // Coming into view fetches the next page; the model ignores repeats.
                    onVisibleChanged: if (visible) page.model.threads.loadMore()
                    BusyWheel {
                        reduceMotion: page.reduceMotion
                        anchors.centerIn: parent
                        visible: page.model.threads.loadingMore
                        running: visible
                        height: 22
                        width: 22
                    }
                    BorderlessButton {
                        objectName: "emailLoadMore"
                        anchors.centerIn: parent
                        visible: !page.model.threads.loadingMore
                        text: Texts.t("emailLoadMore")
                        color: AppPalette.brand
                        Accessible.name: Texts.t("emailLoadMore")
                        onClicked: page.model.threads.loadMore()
                    }
                }
                onAtYEndChanged: if (atYEnd && page.model.threads.hasOlder && count > 0) page.model.threads.loadMore()

                add: Transition {
                    enabled: !page.reduceMotion
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
                }
                displaced: Transition {
                    enabled: !page.reduceMotion
                    NumberAnimation { property: "y"; duration: 200; easing.type: Easing.OutCubic }
                }
                move: Transition {
                    enabled: !page.reduceMotion
                    NumberAnimation { property: "y"; duration: 200; easing.type: Easing.OutCubic }
                }
            }

            BusyWheel {
                objectName: "emailSpinner"
                reduceMotion: page.reduceMotion
                anchors.centerIn: parent
                visible: page.model.loading && list.count === 0
                running: visible
            }

            EmptyState {
                objectName: "emailNotConnected"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 24)
                visible: !(page.model.loading && list.count === 0) && list.count === 0 && page.model.threads.error === ""
                         && page.model.threads.notConnected
                systemImage: "envelope.badge.shield.half.filled"
                title: Texts.t("emailNotConnectedTitle")
                message: Texts.t("emailNotConnectedBody")
                tint: AppPalette.brand
            }

            EmptyState {
                objectName: "emailEmpty"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 24)
                visible: !(page.model.loading && list.count === 0) && list.count === 0 && page.model.threads.error === ""
                         && !page.model.threads.notConnected
                readonly property bool starredFolder: page.model.threads.folder === "starred"
                systemImage: starredFolder ? "star" : "tray"
                title: Texts.t("emailEmptyTitle")
                message: Texts.t("emailEmptyBody")
                tint: AppPalette.brand
            }
        }

        Banner {
            objectName: "emailError"
            Layout.fillWidth: true
            Layout.margins: 8
            visible: page.model.threads.error !== ""
            severity: Severity.Warning
            message: page.model.threads.error
            actionTitle: Texts.t("emailRetry")
            action: () => page.model.refresh()
        }
    }

    // The row's menu: the read mark first, the star second.
    AppPopup {
        id: menu
        property string threadId
        property bool unread
        property bool starred
        function openFor(item, id, isUnread, isStarred, x, y) {
            threadId = id
            unread = isUnread
            starred = isStarred
            parent = item
            menu.x = x
            menu.y = y
            open()
        }
        ChoiceList {
            objectName: "emailRowMenu"
            reduceMotion: page.reduceMotion
            choices: [
                { id: "read", title: menu.unread ? Texts.t("emailMarkRead") : Texts.t("emailMarkUnread"),
                  systemImage: menu.unread ? "envelope.open" : "envelope.badge" },
                { id: "star", title: menu.starred ? Texts.t("emailUnstar") : Texts.t("emailStar"),
                  systemImage: menu.starred ? "star" : "star.fill" }
            ]
            onPick: id => {
                menu.close()
                if (id === "read")
                    page.model.setRead(menu.threadId, menu.unread)
                else
                    page.model.toggleStar(menu.threadId)
            }
        }
    }
}
