import QtQuick
import Vantik.DesignSystem

// A soft shadow under a card or a blurred glow: the item's own rectangle (rounded by
// `radius`) in `color`, moved by `offsetX`/`offsetY` and blurred by `blur` points, drawn past
// the item's edges. Put it behind the card it belongs to and fill the card's area.
//
//   SoftShadow { anchors.fill: card; radius: 24; color: Qt.rgba(0, 0, 0, 0.08); blur: 30; offsetY: 12 }
Item {
    id: shadow

    property color color: Qt.rgba(0, 0, 0, 0.15)
    property real radius: 0
    property real blur: 16
    property real offsetX: 0
    property real offsetY: 0

    Accessible.ignored: true

    ShadowPainter {
        x: shadow.offsetX - shadow.blur
        y: shadow.offsetY - shadow.blur
        width: shadow.width + 2 * shadow.blur
        height: shadow.height + 2 * shadow.blur
        color: shadow.color
        cornerRadius: shadow.radius
        blur: shadow.blur
    }
}
