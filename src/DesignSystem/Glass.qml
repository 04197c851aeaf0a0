import QtQuick
import Vantik.DesignSystem

// A translucent surface behind a control or floating card. This platform has no glass
// material, so it is drawn: the translucent material, the tint over it at a quarter of its own
// opacity, and a 0.5-pt hairline of AppPalette.line at 80 % inside the edge. `interactive` has no
// effect here. A capsule rounds the short sides fully; otherwise `radius` (clipped to half the
// shorter side).
//
//   Item { Glass { anchors.fill: parent; radius: 12; tint: Qt.rgba(c.r, c.g, c.b, 0.18) } ... }
Item {
    id: glass

    property real radius: 0
    property bool capsule: false
    property color tint: "transparent"
    property bool interactive: false

    readonly property real cornerRadius: capsule ? Math.min(width, height) / 2 : Math.min(radius, Math.min(width, height) / 2)

    Rectangle {
        anchors.fill: parent
        radius: glass.cornerRadius
        color: AppPalette.material
    }
    Rectangle {
        anchors.fill: parent
        radius: glass.cornerRadius
        color: glass.tint
        opacity: 0.25
        visible: glass.tint.a > 0
    }
    Rectangle {
        anchors.fill: parent
        radius: glass.cornerRadius
        color: "transparent"
        border.width: 0.5
        border.color: AppPalette.line
        opacity: 0.8
    }
}
