import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Contacts

// One contact's profile: the header card, the tab bar, a spinner while the profile loads and
// the chosen tab (overview, conversations, calls, notes), in a column at most 980 wide.
ScrollView {
    id: view
    objectName: "contactProfile"

    required property ContactsModel model
    property bool reduceMotion: false
    // One read per pick: the record's halves arrive together.
    readonly property var record: model.record
    readonly property var item: record.item
    readonly property var contact: record.contact

    function toTop() {
        contentItem.contentY = 0
    }

    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    Item {
        width: view.availableWidth
        implicitHeight: stack.implicitHeight + 18 + 24

        ColumnLayout {
            id: stack
            x: (parent.width - width) / 2
            y: 18
            width: Math.min(980, parent.width - 40)
            spacing: 14

            ContactHeaderCard {
                reduceMotion: view.reduceMotion
                Layout.fillWidth: true
                model: view.model
                item: view.item
                contact: view.contact
            }

            ContactTabBar {
                objectName: "contactTabs"
                accessibleName: ServerText.line(view.item.name)
                choices: [
                    { value: "overview", title: Texts.t("contactOverview") },
                    { value: "chats", title: Texts.t("contactConversations") },
                    { value: "calls", title: Texts.t("contactCalls") },
                    { value: "notes", title: Texts.t("contactNotes") }
                ]
                selected: view.model.tab
                onPick: value => view.model.tab = value
            }

            BusyWheel {
                objectName: "profileSpinner"
                reduceMotion: view.reduceMotion
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                Layout.bottomMargin: 24
                visible: view.model.detailLoading
                running: visible
            }

            Loader {
                objectName: "tabContent"
                Layout.fillWidth: true
                sourceComponent: ({
                        "overview": overview,
                        "chats": chats,
                        "calls": calls,
                        "notes": notes
                    })[view.model.tab] ?? overview
            }
        }
    }

    Component {
        id: overview
        ContactOverviewCard {
            record: view.record
            model: view.model
        }
    }
    Component {
        id: chats
        ContactChatsPanel {
            model: view.model
            reduceMotion: view.reduceMotion
        }
    }
    Component {
        id: calls
        ContactCallsPanel {
            model: view.model
            reduceMotion: view.reduceMotion
        }
    }
    Component {
        id: notes
        ContactNotesCard {
            contact: view.contact
        }
    }
}
