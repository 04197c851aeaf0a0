import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// A small toggle in button style: the brand tint while on.
T.Button {
    id: control

    checkable: true
    hoverEnabled: true
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    implicitHeight: 24
    implicitWidth: label.implicitWidth + 20
    leftPadding: 10
    rightPadding: 10

    contentItem: AppText {
        id: label
        text: control.text
        size: 12.5
        color: control.checked ? AppPalette.brand : AppPalette.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
    }
    background: Rectangle {
        radius: 6
        color: control.checked ? AppPalette.brandSoft : control.hovered ? AppPalette.hover : AppPalette.surface
        border.width: 1
        border.color: control.checked ? Qt.alpha(AppPalette.brand, 0.5) : AppPalette.lineStrong
    }
}
