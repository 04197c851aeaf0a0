import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.App

// The main window's commands with their Ctrl shortcuts. They live in the window (not in the
// menus), so the shortcuts work while every menu is closed.
Item {
    id: commands

    readonly property Action openInbox: Action {
        objectName: "command.openInbox"
        text: Texts.t("menuOpenInbox")
        shortcut: "Ctrl+0"
        onTriggered: AppCommands.openInbox()
    }
    readonly property Action inboxOpen: Action {
        objectName: "command.inboxOpen"
        text: Texts.t("navInboxOpen")
        shortcut: "Ctrl+1"
        onTriggered: AppCommands.showInbox("Open")
    }
    readonly property Action inboxPending: Action {
        objectName: "command.inboxPending"
        text: Texts.t("navInboxPending")
        shortcut: "Ctrl+2"
        onTriggered: AppCommands.showInbox("Pending")
    }
    readonly property Action inboxResolved: Action {
        objectName: "command.inboxResolved"
        text: Texts.t("navInboxResolved")
        shortcut: "Ctrl+3"
        onTriggered: AppCommands.showInbox("Resolved")
    }
    readonly property Action contacts: Action {
        objectName: "command.contacts"
        text: Texts.t("tabContacts")
        shortcut: "Ctrl+4"
        enabled: AppCommands.contacts
        onTriggered: AppCommands.showSection("contacts")
    }
    readonly property Action visitors: Action {
        objectName: "command.visitors"
        text: Texts.t("navVisitors")
        shortcut: "Ctrl+5"
        enabled: AppCommands.visitors
        onTriggered: AppCommands.showSection("visitors")
    }
    readonly property Action callCenter: Action {
        objectName: "command.callCenter"
        text: Texts.t("navCallCenter")
        shortcut: "Ctrl+6"
        enabled: AppCommands.callCenter
        onTriggered: AppCommands.showSection("calls")
    }
    readonly property Action colleagues: Action {
        objectName: "command.colleagues"
        text: Texts.t("navColleagues")
        shortcut: "Ctrl+7"
        enabled: AppCommands.teamChat
        onTriggered: AppCommands.showSection("colleagues")
    }
    readonly property Action email: Action {
        objectName: "command.email"
        text: Texts.t("emailInbox")
        shortcut: "Ctrl+8"
        enabled: AppCommands.email
        onTriggered: AppCommands.showSection("email")
    }
    readonly property Action settings: Action {
        objectName: "command.settings"
        text: Texts.t("tabSettings") + "\u2026"
        shortcut: "Ctrl+,"
        onTriggered: AppCommands.showSettings()
    }
    readonly property Action checkForUpdates: Action {
        objectName: "command.checkForUpdates"
        text: Texts.t("checkForUpdates") + "\u2026"
        onTriggered: AppCommands.checkForUpdates()
    }
    readonly property Action quit: Action {
        objectName: "command.quit"
        text: Texts.t("trayQuit")
        shortcut: "Ctrl+Q"
        onTriggered: AppCommands.quit()
    }
}
