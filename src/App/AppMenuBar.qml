import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.App

// The main window's menus: File (the open inbox, settings, quit), Inbox (its filters and the
// sections, each behind its gate) and Help (the configured links and the update check).
T.MenuBar {
    id: bar

    required property Commands commands

    objectName: "menuBar"
    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth)
    implicitHeight: 28
    leftPadding: 6
    rightPadding: 6

    delegate: T.MenuBarItem {
        id: item
        implicitWidth: label.implicitWidth + 20
        implicitHeight: 28
        contentItem: AppText {
            id: label
            text: item.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            anchors.fill: parent
            anchors.margins: 3
            radius: 4
            color: item.highlighted || item.menu.visible ? AppPalette.hover : "transparent"
        }
    }

    contentItem: Row {
        Repeater {
            model: bar.contentModel
        }
    }

    background: Rectangle {
        color: AppPalette.surface
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppPalette.line
        }
    }

    AppMenu {
        objectName: "menu.file"
        title: Texts.t("menuFile")
        CommandItem { action: bar.commands.openInbox }
        CommandSeparator {}
        CommandItem { action: bar.commands.settings }
        CommandSeparator {}
        CommandItem { action: bar.commands.quit }
    }

    AppMenu {
        objectName: "menu.inbox"
        title: Texts.t("tabInbox")
        CommandItem { action: bar.commands.inboxOpen }
        CommandItem { action: bar.commands.inboxPending }
        CommandItem { action: bar.commands.inboxResolved }
        CommandSeparator {}
        CommandItem { action: bar.commands.contacts }
        CommandItem { action: bar.commands.visitors }
        CommandItem { action: bar.commands.callCenter }
        CommandItem { action: bar.commands.colleagues }
        CommandItem { action: bar.commands.email }
    }

    AppMenu {
        id: help
        objectName: "menu.help"
        title: Texts.t("menuHelp")

        CommandItem {
            id: updates
            action: bar.commands.checkForUpdates
        }

        // Without an updater there is no update command at all.
        Component.onCompleted: {
            if (!AppCommands.canCheckForUpdates)
                help.removeItem(updates)
        }
    }

    Instantiator {
        model: AppCommands.helpLinks
        delegate: CommandItem {
            required property var modelData
            objectName: "help." + modelData.url
            text: modelData.title
            onTriggered: AppCommands.openLink(modelData.url)
        }
        onObjectAdded: (index, object) => help.insertItem(index, object)
        onObjectRemoved: (index, object) => help.removeItem(object)
    }
}
