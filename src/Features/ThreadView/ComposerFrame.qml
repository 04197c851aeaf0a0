import QtQuick
import Vantik.DesignSystem
import Vantik.ThreadView

// The card behind a composer: tinted and ringed in the brand colour while its editor has the
// keyboard.
Item {
    id: frame

    property bool focused: false
    property bool reduceMotion: false

    Glass {
        anchors.fill: parent
        radius: 20
        tint: frame.focused ? Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.05) : "transparent"
    }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: "transparent"
        border.width: 1.2
        border.color: frame.focused ? Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.55) : "transparent"
        Behavior on border.color {
            objectName: "focusRing"
            enabled: !frame.reduceMotion
            ColorAnimation { duration: 180 }
        }
    }
}
