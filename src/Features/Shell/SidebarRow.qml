import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// One selectable row of the sidebar: the hover and selection highlight around its content.
// Clicking, Return or Space chooses it. `inset` moves the content in (the inbox rows).
T.AbstractButton {
    id: row

    property bool selected: false
    property real inset: 0

    // Named by the title of its content (a section or an inbox row).
    Accessible.name: contentItem && contentItem.title !== undefined ? contentItem.title : text
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 8 + inset
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    background: Rectangle {
        radius: 8
        color: row.selected ? AppPalette.selected : row.hovered ? AppPalette.hover : "transparent"
        border.width: row.visualFocus ? 1 : 0
        border.color: AppPalette.brand
    }
}
