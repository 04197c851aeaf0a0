import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.App

// The main window's commands with their Ctrl shortcuts. They live in the window (not in the
// menus), so the shortcuts work while every menu is closed.
Item {
    id: commands

    function title(key) {
        return AppEnvironment.text(key, AppEnvironment.language)
    }

    readonly property Action openInbox: Action {
        objectName: "command.openInbox"
        text: commands.title("menuOpenInbox")
        shortcut: "Ctrl+0"
        onTriggered: AppCommands.openInbox()
    }
    readonly property Action inboxOpen: Action {
        objectName: "command.inboxOpen"
        text: commands.title("navInboxOpen")
        shortcut: "Ctrl+1"
        onTriggered: AppCommands.showInbox("Open")
    }
    readonly property Action inboxPending: Action {
        objectName: "command.inboxPending"
        text: commands.title("navInboxPending")
        shortcut: "Ctrl+2"
        onTriggered: AppCommands.showInbox("Pending")
    }
    readonly property Action inboxResolved: Action {
        objectName: "command.inboxResolved"
        text: commands.title("navInboxResolved")
        shortcut: "Ctrl+3"
        onTriggered: AppCommands.showInbox("Resolved")
    }
    readonly property Action contacts: Action {
        objectName: "command.contacts"
        text: commands.title("tabContacts")
        shortcut: "Ctrl+4"
        enabled: AppCommands.contacts
        onTriggered: AppCommands.showSection("contacts")
    }
    readonly property Action visitors: Action {
        objectName: "command.visitors"
        text: commands.title("navVisitors")
        shortcut: "Ctrl+5"
        enabled: AppCommands.visitors
        onTriggered: AppCommands.showSection("visitors")
    }
    readonly property Action callCenter: Action {
        objectName: "command.callCenter"
        text: commands.title("navCallCenter")
        shortcut: "Ctrl+6"
        enabled: AppCommands.callCenter
        onTriggered: AppCommands.showSection("calls")
    }
    readonly property Action colleagues: Action {
        objectName: "command.colleagues"
        text: commands.title("navColleagues")
        shortcut: "Ctrl+7"
        enabled: AppCommands.teamChat
        onTriggered: AppCommands.showSection("colleagues")
    }
    readonly property Action email: Action {
        objectName: "command.email"
        text: commands.title("emailInbox")
        shortcut: "Ctrl+8"
        enabled: AppCommands.email
        onTriggered: AppCommands.showSection("email")
    }
    readonly property Action settings: Action {
        objectName: "command.settings"
        text: commands.title("tabSettings") + "\u2026"
        shortcut: "Ctrl+,"
        onTriggered: AppCommands.showSettings()
    }
    readonly property Action checkForUpdates: Action {
        objectName: "command.checkForUpdates"
        text: commands.title("checkForUpdates") + "\u2026"
        onTriggered: AppCommands.checkForUpdates()
    }
    readonly property Action quit: Action {
        objectName: "command.quit"
        text: commands.title("trayQuit")
        shortcut: "Ctrl+Q"
        onTriggered: AppCommands.quit()
    }
}
