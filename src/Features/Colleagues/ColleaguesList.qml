import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.ThreadView

// The list column of team chat: the title with the number online and a refresh button, the
// search, the colleagues in the model's order (choosing one opens the thread beside it), and
// the campaign slot. It activates the section while it is on screen.
Item {
    id: page
    objectName: "colleaguesList"

    required property ColleaguesModel model
    required property PreferencesState preferences
    // The desktop asks for less motion: rows take their places without gliding.
    property bool reduceMotion: false

    // Ticks every minute so the rows' times move on ("yesterday" after midnight).
    property date now: new Date()
    readonly property alias list: list

    Component.onCompleted: page.model.activate()
    Component.onDestruction: page.model.deactivate()

    Timer {
        interval: 60000
        repeat: true
        running: true
        onTriggered: page.now = new Date()
    }
    Shortcut {
        sequences: [StandardKey.Refresh, "Ctrl+R"]
        onActivated: page.model.refresh()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            spacing: 10
            Rectangle {
                implicitWidth: 34
                implicitHeight: 34
                radius: 9
                color: AppPalette.brandSoft
                Symbol {
                    anchors.centerIn: parent
                    name: "person.2.fill"
                    size: 14
                    color: AppPalette.brand
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                AppText {
                    objectName: "colleaguesTitle"
                    Layout.fillWidth: true
                    text: Texts.t("colleagues")
                    size: 20
                    weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    objectName: "onlineCount"
                    visible: page.model.loaded
                    Layout.fillWidth: true
                    text: Texts.t("colleaguesOnline", { n: ChatText.localize(String(page.model.onlineCount)) })
                    size: 11.5
                    color: AppPalette.text3
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            BorderlessButton {
                objectName: "refreshColleagues"
                symbol: "arrow.clockwise"
                toolTipText: Texts.t("refresh")
                onClicked: page.model.refresh()
            }
        }

        SearchField {
            objectName: "colleagueSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            prompt: Texts.t("colleaguesSearch")
            text: page.model.search
            onTextChanged: if (text !== page.model.search) page.model.search = text
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "colleagueRows"
                Accessible.role: Accessible.List
                Accessible.name: Texts.t("colleaguesList")
                anchors.fill: parent
                clip: true
                model: page.model.list
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                keyNavigationEnabled: false
                currentIndex: -1
                ScrollBar.vertical: ScrollBar {}

                ArrowKeyPicking.ids: page.model.list.ids
                ArrowKeyPicking.selected: page.model.hasPeer ? page.model.peer.userId : undefined
                // Arrows walk the list, opening each colleague; Return or Tab goes on to the
                // composer.
                ArrowKeyPicking.onSelect: id => page.model.pick(id)
                Keys.onReturnPressed: page.model.enterThread()
                Keys.onEnterPressed: page.model.enterThread()
                Keys.onTabPressed: event => {
                    if (page.model.hasPeer)
                        page.model.enterThread()
                    else
                        event.accepted = false
                }

                delegate: Item {
                    id: cell
                    required property string userId
                    required property string name
                    required property string preview
                    required property string presence
                    required property var email
                    required property var avatarUrl
                    required property int unread
                    required property var lastMessageAt

                    readonly property string stamp: {
                        page.now
                        return lastMessageAt ? page.model.listStamp(lastMessageAt) : ""
                    }

                    width: ListView.view.width
                    implicitHeight: selectable.implicitHeight + 2
                    Accessible.role: Accessible.ListItem
                    Accessible.name: [cell.name, page.model.presenceLabel(cell.presence), cell.preview, cell.stamp,
                                      cell.unread > 0 ? Texts.t("colleagueUnread", { n: ChatText.localize(String(cell.unread)) }) : ""]
                                     .filter(part => part !== "").join(", ")
                    Accessible.selected: selectable.selected
                    Accessible.onPressAction: selectable.clicked()

                    SelectableRow {
                        id: selectable
                        objectName: "colleague-" + cell.userId
                        Accessible.ignored: true
                        reduceMotion: page.reduceMotion
                        anchors.fill: parent
                        anchors.topMargin: 1
                        anchors.bottomMargin: 1
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        selected: page.model.hasPeer && page.model.peer.userId === cell.userId
                        onClicked: page.model.select(cell.userId)
                        contentItem: ColleagueRow {
                            reduceMotion: page.reduceMotion
                            name: cell.name
                            preview: cell.preview
                            presence: cell.presence
                            avatarUrl: cell.avatarUrl
                            unread: cell.unread
                            stamp: cell.stamp
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            enabled: page.model.canMail(cell.userId)
                            onTapped: rowMenu.popup()
                        }
                        ChatMenu {
                            id: rowMenu
                            ChatMenuItem {
                                objectName: "mailColleague"
                                text: Texts.t("contactSendEmail")
                                onTriggered: page.model.mailColleague(cell.userId)
                            }
                        }
                    }
                }

                // Rows that come, go or move glide for 0.2 s without overshoot.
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
                objectName: "colleaguesLoading"
                reduceMotion: page.reduceMotion
                anchors.centerIn: parent
                visible: page.model.loading && list.count === 0
                running: visible
                Accessible.name: Texts.t("colleaguesList")
            }
            EmptyState {
                objectName: "colleaguesEmpty"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: !page.model.loading && list.count === 0
                systemImage: "person.2"
                title: Texts.t("colleaguesEmptyTitle")
                message: Texts.t("colleaguesEmptyBody")
                tint: AppPalette.brand
            }
        }

        CampaignCard {
            Layout.fillWidth: true
            Layout.margins: 8
            placement: "colleagues_list"
            reduceMotion: page.reduceMotion
        }
    }
}
