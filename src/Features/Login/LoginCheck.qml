import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// A checkbox with its caption at 13 pt: the brand-filled box with a check while on.
T.CheckBox {
    id: check

    hoverEnabled: true
    spacing: 7
    padding: 0
    implicitWidth: implicitIndicatorWidth + spacing + implicitContentWidth
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight)

    indicator: Rectangle {
        x: check.mirrored ? check.width - width : 0
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 16
        implicitHeight: 16
        radius: 4
        color: check.checked ? AppPalette.brand : AppPalette.surface
        border.width: check.checked ? 0 : 1
        border.color: check.visualFocus ? AppPalette.brand : AppPalette.lineStrong

        Symbol {
            anchors.centerIn: parent
            visible: check.checked
            name: "checkmark"
            size: 10
            color: "white"
        }
    }

    contentItem: AppText {
        leftPadding: check.mirrored ? 0 : check.indicator.width + check.spacing
        rightPadding: check.mirrored ? check.indicator.width + check.spacing : 0
        verticalAlignment: Text.AlignVCenter
        text: check.text
        size: 13
    }
}
