import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// The divider between groups of a menu.
T.MenuSeparator {
    implicitWidth: 100
    implicitHeight: 9
    contentItem: Rectangle {
        implicitHeight: 1
        color: AppPalette.line
    }
}
