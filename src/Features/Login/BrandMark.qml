import QtQuick
import Vantik.DesignSystem

// The product's mark with the soft shadow it carries on the sign-in screen and the splash.
//
//   BrandMark { size: 72; shadowColor: AppPalette.brand; shadowOpacity: 0.35; shadowRadius: 18; shadowY: 8 }
Item {
    id: mark

    property real size: 72
    property color shadowColor: "black"
    property real shadowOpacity: 0.25
    property real shadowRadius: 14
    property real shadowY: 8

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SoftShadow {
        anchors.fill: parent
        radius: mark.size * 34 / 144
        color: Qt.rgba(mark.shadowColor.r, mark.shadowColor.g, mark.shadowColor.b, mark.shadowOpacity)
        blur: mark.shadowRadius
        offsetY: mark.shadowY
    }
    Image {
        anchors.fill: parent
        source: "images/BrandMark.svg"
        sourceSize: Qt.size(mark.size * 2, mark.size * 2)
        smooth: true
    }
}
