import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// A main row of the sidebar: the symbol in white on a 24-pt tile of `tint`, the title and the
// counter on a capsule of `color` (nothing below 1).
RowLayout {
    id: section

    property string title
    property string icon
    property color tint: AppPalette.brand
    property int badge: 0
    property color color: AppPalette.brand

    spacing: 10

    Item {
        Layout.topMargin: 3
        Layout.bottomMargin: 3
        implicitWidth: 24
        implicitHeight: 24

        SoftShadow {
            anchors.fill: parent
            radius: 7
            color: Qt.rgba(section.tint.r, section.tint.g, section.tint.b, 0.28)
            blur: 2
            offsetY: 1
        }
        Rectangle {
            anchors.fill: parent
            radius: 7
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: Qt.rgba(section.tint.r, section.tint.g, section.tint.b, 0.92)
                }
                GradientStop {
                    position: 1
                    color: section.tint
                }
            }
        }
        Symbol {
            anchors.centerIn: parent
            name: section.icon
            size: 11.5
            color: "white"
        }
    }
    AppText {
        objectName: "sectionTitle"
        Layout.fillWidth: true
        text: section.title
        size: 13.5
        weight: Font.DemiBold
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    CountBadge {
        objectName: "sectionBadge"
        Layout.leftMargin: 6 - section.spacing
        count: section.badge
        color: section.color
    }
}
