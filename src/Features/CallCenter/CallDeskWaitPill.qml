import QtQuick
import Vantik.DesignSystem

// How long a queued call has waited: a clock and "m:ss" on a soft capsule, green up to a
// minute, amber up to three, red beyond. Always left to right.
Rectangle {
    id: pill

    // "success", "warning" or "danger" (the queue row's waitLevel).
    property string level: "success"
    property string text

    readonly property color ink: AppPalette[level]

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true
    implicitWidth: row.implicitWidth + 18
    implicitHeight: row.implicitHeight + 6
    radius: 8
    color: AppPalette[level + "Soft"]
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "clock"
            size: 10
            color: pill.ink
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            size: 12.5
            weight: Font.DemiBold
            color: pill.ink
        }
    }
}
