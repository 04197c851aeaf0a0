import QtQuick
import Vantik.DesignSystem

// An opaque card behind content: the surface colour with a 1-pt hairline border drawn inside
// its edge.
//
//   Control { background: Panel { radius: 16 } }
Rectangle {
    color: AppPalette.surface
    border.color: AppPalette.line
    border.width: 1
}
