import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.App

// A menu entry with its shortcut written the Linux way ("Ctrl+4") at the trailing edge.
T.MenuItem {
    id: item

    readonly property string shortcutText: action && action.shortcut ? AppCommands.shortcutText(String(action.shortcut)) : ""

    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: visible ? 26 : 0
    leftPadding: 12
    rightPadding: 12
    opacity: enabled ? 1 : 0.4

    contentItem: RowLayout {
        id: row
        spacing: 24
        AppText {
            Layout.fillWidth: true
            text: item.text
            color: item.highlighted ? "white" : AppPalette.text
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        AppText {
            objectName: "shortcut"
            visible: item.shortcutText.length > 0
            text: item.shortcutText
            color: item.highlighted ? "white" : AppPalette.text3
            verticalAlignment: Text.AlignVCenter
        }
    }

    background: Rectangle {
        radius: 4
        color: item.highlighted ? AppPalette.brand : "transparent"
    }
}
