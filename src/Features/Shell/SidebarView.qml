import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The sidebar: the workspace header, the sections the workspace allows with their counters
// (the inbox group with its filters and channel inboxes, team chat, then contacts, visitors,
// analytics and the call center), and the account corner at the foot. The rows, their order,
// symbols, counters and tints come from SidebarModel; each group shows its own rows. Choosing a
// row sets the route; the inbox heading opens and closes its group.
Item {
    id: sidebar

    // The application model (AppModel), from the shell's root view.
    required property AppModel app
    // The inbox chevron turns at once while the desktop asks for less motion.
    property bool reduceMotion: false
    objectName: "sidebarView"

    readonly property string current: ShellRoutes.name(sidebar.app.navigation.route)

    // The rows and their rules; the gates say which rows the workspace offers.
    SidebarModel {
        id: sidebarRows
        app: sidebar.app
    }
    readonly property alias rows: sidebarRows
    readonly property SidebarGates gates: sidebarRows.gates

    function go(name) {
        sidebar.app.navigation.route = ShellRoutes.route(name);
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        WorkspaceHeader {
            reduceMotion: sidebar.reduceMotion
            app: sidebar.app
            objectName: "workspaceHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 10
            Layout.bottomMargin: 6
        }

        Flickable {
            id: flick
            objectName: "sidebarRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: rows.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: flick.contentHeight > flick.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            ColumnLayout {
                id: rows
                width: flick.width
                spacing: 1

                // Section 1: the inbox group and team chat.
                SidebarRow {
                    id: inboxHeading
                    objectName: "inboxHeading"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    onClicked: gates.inboxOpen = !gates.inboxOpen
                    Accessible.name: Texts.t("tabInbox")
                    contentItem: RowLayout {
                        spacing: 4
                        SidebarSection {
                            Layout.fillWidth: true
                            title: Texts.t("tabInbox")
                            icon: "tray.full.fill"
                            tint: AppPalette.brand
                            badge: gates.inboxOpen ? 0 : sidebar.app.counters.unread
                            color: AppPalette.brand
                        }
                        Symbol {
                            name: "chevron.down"
                            size: 9
                            color: AppPalette.text3
                            rotation: gates.inboxOpen ? 0 : (sidebar.LayoutMirroring.enabled ? 90 : -90)
                            Behavior on rotation {
                                objectName: "chevronTurn"
                                enabled: !sidebar.reduceMotion
                                NumberAnimation {
                                    duration: 150
                                }
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "inboxRows"
                    Layout.fillWidth: true
                    visible: gates.inboxOpen
                    spacing: 1

                    Repeater {
                        model: sidebarRows

                        SidebarRow {
                            id: inboxRow
                            required property string name
                            required property string group
                            required property string title
                            required property string symbol
                            required property int counter
                            required property string countTint
                            required property bool shown
                            objectName: group === "inbox" ? "row:" + name : ""
                            Layout.fillWidth: true
                            Layout.leftMargin: 8
                            Layout.rightMargin: 8
                            visible: shown && group === "inbox"
                            inset: 20
                            selected: sidebar.current === name
                            onClicked: sidebar.go(name)
                            contentItem: SidebarSubRow {
                                title: inboxRow.title
                                icon: inboxRow.symbol
                                badge: inboxRow.counter
                                color: AppPalette[inboxRow.countTint]
                            }
                        }
                    }
                }

                Repeater {
                    model: sidebarRows
                    SectionRow {
                        inGroup: "team"
                    }
                }

                // Section 2.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: 10
                }

                Repeater {
                    model: sidebarRows
                    SectionRow {
                        inGroup: "sections"
                    }
                }

                Item {
                    Layout.fillWidth: true
                    implicitHeight: 8
                }
            }
        }

        // A docked call whose panel is not on screen stays within reach here. The bar (and
        // the call views it imports) is read with the first such call, then kept.
        Loader {
            id: callBar
            readonly property bool wanted: CallCoordinator.showsCallBar && CallCoordinator.call !== null
            active: wanted
            visible: item !== null && item.shown
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: visible ? 4 : 0
            function make() {
                if (active && status === Loader.Null)
                    setSource("qrc:/qt/qml/Vantik/Calls/CallBar.qml", {
                        coordinator: CallCoordinator,
                        reduceMotion: Qt.binding(() => sidebar.reduceMotion)
                    });
            }
            onActiveChanged: make()
            Component.onCompleted: make()
            // Once made it stays: the binding goes.
            onLoaded: active = true
        }

        AccountCorner {
            reduceMotion: sidebar.reduceMotion
            app: sidebar.app
            objectName: "accountCorner"
            Layout.fillWidth: true
            Layout.margins: 8
        }
    }

    // A section row of the group `inGroup`; the rows of other groups stay hidden.
    component SectionRow: SidebarRow {
        id: sectionRow
        property string inGroup
        required property string name
        required property string group
        required property string title
        required property string symbol
        required property int counter
        required property string tint
        required property string countTint
        required property bool shown
        objectName: group === inGroup ? "row:" + name : ""
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        visible: shown && group === inGroup
        selected: sidebar.current === name
        onClicked: sidebar.go(name)
        contentItem: SidebarSection {
            title: sectionRow.title
            icon: sectionRow.symbol
            tint: sectionRow.tint !== "" ? AppPalette[sectionRow.tint] : AppPalette.brand
            badge: sectionRow.counter
            color: AppPalette[sectionRow.countTint]
        }
    }
}
