import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// The floating surface of a call card, 380 wide: glass tinted with `tint`, a soft shadow and
// 16 of padding around `content`. It rises from the bottom edge as it appears.
Item {
    id: card

    property color tint: AppPalette.success
    default property alias content: column.data

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 32

    SoftShadow {
        anchors.fill: parent
        radius: 22
        color: Qt.rgba(0, 0, 0, 0.18)
        blur: 24
        offsetY: 10
    }
    // No blur on this platform: the card must not let the window show through it.
    Rectangle {
        anchors.fill: parent
        radius: 22
        color: AppPalette.surface
    }
    Glass {
        anchors.fill: parent
        radius: 22
        tint: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.1)
    }
    // Clicks on the card never reach the window beneath.
    MouseArea {
        anchors.fill: parent
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
    }
}
