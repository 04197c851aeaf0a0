import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The sidebar: the workspace header, the sections the workspace allows with their counters
// (the inbox group with its filters and channel inboxes, team chat, then contacts, visitors,
// analytics and the call center), and the account corner at the foot. Choosing a row sets the
// route; the inbox heading opens and closes its group.
Item {
    id: sidebar
    objectName: "sidebarView"

    readonly property alias gates: gates
    readonly property string current: ShellRoutes.name(AppModel.navigation.route)

    SidebarGates {
        id: gates
    }

    function go(name) {
        AppModel.navigation.route = ShellRoutes.route(name);
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        WorkspaceHeader {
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
                            title: AppModel.preferences.text("tabInbox")
                            icon: "tray.full.fill"
                            tint: AppPalette.brand
                            badge: gates.inboxOpen ? 0 : AppModel.counters.unread
                            color: AppPalette.brand
                        }
                        Symbol {
                            name: "chevron.down"
                            size: 9
                            color: AppPalette.text3
                            rotation: gates.inboxOpen ? 0 : (sidebar.LayoutMirroring.enabled ? 90 : -90)
                            Behavior on rotation {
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
                        model: [{
                                "name": "inbox:Open",
                                "title": "navInboxOpen",
                                "icon": "bubble.left.and.bubble.right",
                                "shown": true
                            }, {
                                "name": "inbox:Ai",
                                "title": "navInboxAi",
                                "icon": "sparkles",
                                "shown": gates.ai
                            }, {
                                "name": "inbox:NeedsHuman",
                                "title": "navInboxNeedsHuman",
                                "icon": "person.fill.questionmark",
                                "shown": gates.needsHuman
                            }, {
                                "name": "inbox:Pending",
                                "title": "navInboxPending",
                                "icon": "clock",
                                "shown": true
                            }, {
                                "name": "inbox:Resolved",
                                "title": "navInboxResolved",
                                "icon": "checkmark.circle",
                                "shown": true
                            }, {
                                "name": "inbox:Spam",
                                "title": "navInboxSpam",
                                "icon": "xmark.bin",
                                "shown": true
                            }, {
                                "name": "email",
                                "title": "emailInbox",
                                "icon": "envelope",
                                "shown": gates.email
                            }]

                        SidebarRow {
                            required property var modelData
                            objectName: "row:" + modelData.name
                            Layout.fillWidth: true
                            Layout.leftMargin: 8
                            Layout.rightMargin: 8
                            visible: modelData.shown
                            inset: 20
                            selected: sidebar.current === modelData.name
                            onClicked: sidebar.go(modelData.name)
                            contentItem: SidebarSubRow {
                                title: AppModel.preferences.text(modelData.title)
                                icon: modelData.icon
                                badge: sidebar.badgeOf(modelData.name)
                                color: sidebar.badgeColorOf(modelData.name)
                            }
                        }
                    }

                    Repeater {
                        model: gates.channels

                        SidebarRow {
                            required property string modelData
                            objectName: "row:channel:" + modelData
                            Layout.fillWidth: true
                            Layout.leftMargin: 8
                            Layout.rightMargin: 8
                            inset: 20
                            selected: sidebar.current === "channel:" + modelData
                            onClicked: sidebar.go("channel:" + modelData)
                            contentItem: SidebarSubRow {
                                title: gates.channelLabel(modelData)
                                icon: gates.channelIcon(modelData)
                                color: AppPalette.brand
                            }
                        }
                    }
                }

                SidebarRow {
                    objectName: "row:colleagues"
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    visible: gates.colleagues
                    selected: sidebar.current === "colleagues"
                    onClicked: sidebar.go("colleagues")
                    contentItem: SidebarSection {
                        title: AppModel.preferences.text("navColleagues")
                        icon: "person.2.fill"
                        tint: SidebarTint.colleagues
                        badge: AppModel.counters.teamUnread
                        color: AppPalette.brand
                    }
                }

                // Section 2.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: 10
                }

                Repeater {
                    model: [{
                            "name": "contacts",
                            "title": "tabContacts",
                            "icon": "person.crop.rectangle.stack.fill",
                            "tint": SidebarTint.contacts,
                            "shown": gates.contacts
                        }, {
                            "name": "visitors",
                            "title": "navVisitors",
                            "icon": "globe",
                            "tint": SidebarTint.visitors,
                            "shown": gates.visitors
                        }, {
                            "name": "analytics",
                            "title": "navAnalytics",
                            "icon": "chart.bar.xaxis",
                            "tint": SidebarTint.analytics,
                            "shown": gates.analytics
                        }, {
                            "name": "calls",
                            "title": "navCallCenter",
                            "icon": "phone.fill",
                            "tint": SidebarTint.calls,
                            "shown": gates.calls
                        }]

                    SidebarRow {
                        required property var modelData
                        objectName: "row:" + modelData.name
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        Layout.rightMargin: 8
                        visible: modelData.shown
                        selected: sidebar.current === modelData.name
                        onClicked: sidebar.go(modelData.name)
                        contentItem: SidebarSection {
                            title: AppModel.preferences.text(modelData.title)
                            icon: modelData.icon
                            tint: modelData.tint
                            badge: sidebar.badgeOf(modelData.name)
                            color: sidebar.badgeColorOf(modelData.name)
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    implicitHeight: 8
                }
            }
        }

        AccountCorner {
            objectName: "accountCorner"
            Layout.fillWidth: true
            Layout.margins: 8
        }
    }

    function badgeOf(name) {
        switch (name) {
        case "inbox:Open":
            return AppModel.counters.unread;
        case "inbox:Ai":
            return AppModel.counters.automated ?? 0;
        case "inbox:NeedsHuman":
            return AppModel.counters.needsHuman ?? 0;
        case "inbox:Spam":
            return AppModel.counters.spam ?? 0;
        case "visitors":
            return AppModel.counters.visitorsOnline;
        case "calls":
            return AppModel.live.callQueue ? AppModel.live.callQueue.waiting : 0;
        }
        return 0;
    }

    function badgeColorOf(name) {
        switch (name) {
        case "inbox:Ai":
            return AppPalette.ai;
        case "inbox:NeedsHuman":
        case "calls":
            return AppPalette.danger;
        case "inbox:Spam":
            return AppPalette.text3;
        case "visitors":
            return AppPalette.success;
        }
        return AppPalette.brand;
    }
}
