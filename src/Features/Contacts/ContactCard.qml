import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// A row of the profile as a card: surface fill, hairline, radius 12; a list item to a screen
// reader. A card that opens something (`opens`) follows the pointer (hover fill over 0.12 s),
// dims while pressed and takes clicks anywhere inside; one that does not keeps the resting
// look. The content goes in `contentItem`. The hover fill changes at once while the desktop asks
// for less motion.
Item {
    id: card

    property bool opens: true
    property bool reduceMotion: false
    property alias contentItem: body.contentItem
    readonly property bool down: tap.pressed

    signal clicked

    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight
    opacity: opens && down ? 0.75 : 1
    Accessible.role: Accessible.ListItem
    Accessible.onPressAction: if (opens) card.clicked()

    T.Control {
        id: body
        anchors.fill: parent
        Accessible.ignored: true
        hoverEnabled: card.opens
        leftPadding: 16
        rightPadding: 16
        topPadding: 12
        bottomPadding: 12
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        background: Rectangle {
            radius: 12
            color: card.opens && body.hovered ? AppPalette.hover : AppPalette.surface
            border.width: 1
            border.color: AppPalette.line
            Behavior on color {
                objectName: "hoverFade"
                enabled: !card.reduceMotion
                ColorAnimation {
                    duration: 120
                    easing.type: Easing.OutQuad
                }
            }
        }
    }

    TapHandler {
        id: tap
        enabled: card.opens
        onTapped: card.clicked()
    }
}
