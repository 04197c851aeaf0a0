import QtQuick
import QtQuick.Shapes

// A small indeterminate activity spinner: three quarters of a ring in `color`, turning while
// `running`; it stands still while the desktop asks for less motion (`reduceMotion`).
Item {
    id: spinner

    property color color: "white"
    property bool running: true
    property real size: 16
    property bool reduceMotion: false

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation

    Shape {
        id: ring
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: spinner.color
            strokeWidth: Math.max(1.5, spinner.size / 8)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: spinner.width / 2 - 1.5
                radiusY: spinner.height / 2 - 1.5
                startAngle: -90
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running && spinner.visible && !spinner.reduceMotion
        }
    }
}
