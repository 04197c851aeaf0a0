import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// One entry of the country picker.
T.ItemDelegate {
    id: choice

    property string label
    property bool chosen: false

    hoverEnabled: true
    Accessible.role: Accessible.ListItem
    Accessible.name: label
    Accessible.selected: chosen
    implicitHeight: 28
    leftPadding: 8
    rightPadding: 8

    contentItem: AppText {
        text: choice.label
        size: 12.5
        weight: choice.chosen ? Font.DemiBold : Font.Normal
        color: choice.chosen ? AppPalette.brand : AppPalette.text
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    background: Rectangle {
        radius: 6
        color: choice.hovered ? AppPalette.hover : "transparent"
    }
}
