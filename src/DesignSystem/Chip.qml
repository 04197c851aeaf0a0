import QtQuick
import Vantik.DesignSystem

// A small capsule label: an optional symbol and one line of text in `foreground` on
// `background`. It never wraps.
//
//   Chip { text: ...; foreground: AppPalette.status(s).foreground; background: AppPalette.status(s).background }
Item {
    id: chip

    property string text
    property color foreground: AppPalette.text2
    property color background: AppPalette.elevated
    property string systemImage

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 5

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: chip.background
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4

        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.systemImage !== ""
            name: chip.systemImage
            size: 9
            color: chip.foreground
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            size: 11
            weight: Font.DemiBold
            color: chip.foreground
        }
    }
}
