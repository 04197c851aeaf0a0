import QtQuick
import Vantik.DesignSystem
import Vantik.Analytics

// A thin bar that draws a fraction: a track over the full width and, from the leading edge, a
// fill of at least a 4-point stub, shading from the tint at 75 % to the full tint.
//
//   ShareBar { Layout.fillWidth: true; fraction: model.fraction; tint: list.tint }
Item {
    id: bar

    property real fraction: 0
    property color tint: AppPalette.brand

    implicitHeight: 6
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: AppPalette.elevated
    }
    Rectangle {
        objectName: "shareFill"
        anchors.left: parent.left
        width: Math.max(4, bar.width * Math.min(1, Math.max(0, isNaN(bar.fraction) ? 0 : bar.fraction)))
        height: parent.height
        radius: height / 2
        // The gradient runs from the leading end, also when the row is mirrored.
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: bar.LayoutMirroring.enabled ? bar.tint : Qt.rgba(bar.tint.r, bar.tint.g, bar.tint.b, 0.75)
            }
            GradientStop {
                position: 1
                color: bar.LayoutMirroring.enabled ? Qt.rgba(bar.tint.r, bar.tint.g, bar.tint.b, 0.75) : bar.tint
            }
        }
    }
}
