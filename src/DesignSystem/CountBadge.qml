import QtQuick
import Vantik.DesignSystem

// A count on a capsule of `color`: nothing (and no space) below 1, 999 and a "+" from 1000 on,
// in the interface language's digits.
//
//   CountBadge { count: counts.unread; color: AppPalette.brand }
Item {
    id: badge

    property int count: 0
    property color color: AppPalette.brand

    readonly property string label: ControlText.badge(count, AppEnvironment.language)

    visible: label !== ""
    implicitWidth: visible ? Math.max(18, text.implicitWidth + 12) : 0
    implicitHeight: visible ? Math.max(18, text.implicitHeight) : 0

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: badge.color
    }
    AppText {
        id: text
        objectName: "badgeText"
        anchors.centerIn: parent
        text: badge.label
        size: 10.5
        weight: Font.Bold
        color: "white"
    }
}
