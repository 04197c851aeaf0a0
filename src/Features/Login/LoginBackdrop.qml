import QtQuick
import Vantik.DesignSystem

// The decorative background of the sign-in screen: the app background with two large soft
// glows, brand towards the top trailing corner and AI towards the bottom leading one.
Item {
    id: backdrop

    clip: true
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        color: AppPalette.appBackground
    }
    SoftShadow {
        width: 620
        height: 620
        x: (backdrop.width - width) / 2 + 320
        y: (backdrop.height - height) / 2 - 260
        radius: width / 2
        color: Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.18)
        blur: 120
    }
    SoftShadow {
        width: 520
        height: 520
        x: (backdrop.width - width) / 2 - 260
        y: (backdrop.height - height) / 2 + 300
        radius: width / 2
        color: Qt.rgba(AppPalette.ai.r, AppPalette.ai.g, AppPalette.ai.b, 0.14)
        blur: 120
    }
}
