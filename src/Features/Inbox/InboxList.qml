import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Inbox

// The inbox column: header with title, unread count and refresh, the search field, the rows of
// the current list (a spinner or an empty state when there are none), the last load error and
// a campaign card. It keeps the model in step with the route and opens the pending
// conversation. A click opens a row and hands the focus to its composer; Up and Down open the
// next or previous row and keep the focus here.
Item {
    id: column
    objectName: "inboxList"

    required property InboxModel inbox
    required property var route
    // Rows appear and move without gliding while the desktop asks for less motion.
    property bool reduceMotion: false

    readonly property alias list: list
    readonly property alias results: results

    function kick() {
        column.inbox.refresh()
    }
    // The model opens a conversation asked for from elsewhere while it is active.
    Component.onCompleted: inbox.activate(route)
    Component.onDestruction: inbox.deactivate()
    onRouteChanged: inbox.activate(route)

    Shortcut {
        sequence: "Ctrl+R"
        onActivated: column.kick()
    }

    InboxSearchModel {
        id: results
        sourceModel: column.inbox.all
        search: column.inbox.search
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "inboxHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            spacing: 8
            AppText {
                objectName: "inboxTitle"
                Layout.fillWidth: implicitWidth > width
                Layout.maximumWidth: implicitWidth
                text: column.inbox.title
                size: 20
                weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Chip {
                objectName: "unreadChip"
                visible: column.inbox.unreadConversations >= 1
                text: InboxText.count(column.inbox.unreadConversations)
                foreground: AppPalette.brand
                background: AppPalette.brandSoft
            }
            Item {
                Layout.fillWidth: true
            }
            BorderlessButton {
                objectName: "refreshButton"
                symbol: "arrow.clockwise"
                symbolSize: 14
                toolTipText: Texts.t("refresh")
                onClicked: column.kick()
            }
        }

        SearchField {
            objectName: "inboxSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            prompt: Texts.t("search")
            text: column.inbox.search
            onTextChanged: if (text !== column.inbox.search) column.inbox.search = text
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "inboxRows"
                Accessible.role: Accessible.List
                Accessible.name: column.inbox.title
                anchors.fill: parent
                clip: true
                model: results
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                keyNavigationEnabled: false
                currentIndex: -1
                ScrollBar.vertical: ScrollBar {}

                ArrowKeyPicking.ids: results.ids
                ArrowKeyPicking.selected: column.inbox.chat ? column.inbox.chat.id : undefined
                ArrowKeyPicking.onSelect: id => column.inbox.select(id, true)

                delegate: Item {
                    id: cell
                    required property string conversationId
                    required property string name
                    required property string preview
                    required property var lastActivity
                    required property int unread
                    required property bool highPriority
                    required property bool aiHandled
                    required property string status
                    required property var priority
                    required property var contactName
                    required property var contactEmail
                    required property var avatarUrl
                    required property var visitorOs
                    required property var countryCode

                    width: ListView.view.width
                    implicitHeight: selectable.implicitHeight + 4
                    Accessible.role: Accessible.ListItem
                    Accessible.name: cell.name + ", " + cell.preview
                    Accessible.selected: selectable.selected
                    Accessible.onPressAction: selectable.clicked()

                    SelectableRow {
                        id: selectable
                        objectName: "row-" + cell.conversationId
                        Accessible.ignored: true
                        reduceMotion: column.reduceMotion
                        anchors.fill: parent
                        anchors.topMargin: 2
                        anchors.bottomMargin: 2
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        selected: column.inbox.chat !== null && column.inbox.chat.id === cell.conversationId
                        onPressed: column.inbox.readAhead(cell.conversationId)
                        onReleased: column.inbox.dropReadAhead(cell.conversationId)
                        onClicked: column.inbox.select(cell.conversationId, false)
                        contentItem: ConversationRow {
                            reduceMotion: column.reduceMotion
                            name: cell.name
                            preview: cell.preview
                            lastActivity: cell.lastActivity
                            unread: cell.unread
                            highPriority: cell.highPriority
                            aiHandled: cell.aiHandled
                            status: cell.status
                            priority: cell.priority
                            contactName: cell.contactName
                            contactEmail: cell.contactEmail
                            avatarUrl: cell.avatarUrl
                            visitorOs: cell.visitorOs
                            countryCode: cell.countryCode
                        }
                    }
                }

                // Rows that come, go or move glide for 0.2 s without overshoot.
                add: Transition {
                    enabled: !column.reduceMotion
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutCubic }
                }
                displaced: Transition {
                    enabled: !column.reduceMotion
                    NumberAnimation { property: "y"; duration: 200; easing.type: Easing.OutCubic }
                }
                move: Transition {
                    enabled: !column.reduceMotion
                    NumberAnimation { property: "y"; duration: 200; easing.type: Easing.OutCubic }
                }
            }

            BusyWheel {
                objectName: "inboxSpinner"
                reduceMotion: column.reduceMotion
                anchors.centerIn: parent
                visible: column.inbox.loading && results.count === 0
                running: visible
            }

            EmptyState {
                objectName: "inboxEmpty"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 24)
                visible: !column.inbox.loading && results.count === 0
                systemImage: "tray"
                title: Texts.t("inboxEmptyTitle")
                message: Texts.t("inboxEmptyBody")
                tint: AppPalette.brand
            }
        }

        Banner {
            objectName: "inboxError"
            Layout.fillWidth: true
            Layout.margins: 8
            visible: column.inbox.error !== ""
            severity: Severity.Warning
            message: column.inbox.error
            actionTitle: Texts.t("retry")
            action: () => column.kick()
        }

        CampaignCard {
            Layout.fillWidth: true
            Layout.margins: 8
            placement: "inbox_list"
            reduceMotion: column.reduceMotion
        }
    }
}
