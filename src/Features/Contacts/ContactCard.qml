import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// A row of the profile as a card: surface fill, hairline, radius 12. A card that opens
// something follows the pointer (hover fill over 0.12 s) and dims while pressed; one that
// does not (`opens` false) keeps the resting look. The content goes in `contentItem`.
T.Button {
    id: card

    property bool opens: true

    hoverEnabled: opens
    enabled: true
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: opens && down ? 0.75 : 1
    focusPolicy: opens ? Qt.TabFocus : Qt.NoFocus
    Accessible.role: Accessible.ListItem

    background: Rectangle {
        radius: 12
        color: card.opens && card.hovered ? AppPalette.hover : AppPalette.surface
        border.width: 1
        border.color: card.visualFocus ? AppPalette.brand : AppPalette.line
        Behavior on color {
            ColorAnimation {
                duration: 120
                easing.type: Easing.OutQuad
            }
        }
    }
}
