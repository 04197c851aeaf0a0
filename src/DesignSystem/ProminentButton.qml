import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// The filled primary button in `tint` (AppPalette.brand unless given), white caption. The
// bordered-prominent look of platforms without the glass style.
//
//   ProminentButton { text: ...; symbol: "arrow.up.forward"; tint: AppPalette.danger }
T.Button {
    id: control

    property string symbol
    property color tint: AppPalette.brand
    property int controlSize: ControlSize.Regular

    readonly property real fontSize: [9, 11, 13, 15][controlSize]
    readonly property real controlHeight: [16, 20, 24, 30][controlSize]

    // An icon button is named by its tooltip.
    Accessible.name: text !== "" ? text : T.ToolTip.text
    hoverEnabled: true
    implicitHeight: controlHeight
    implicitWidth: Math.max(controlHeight, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: [6, 8, 10, 14][controlSize]
    rightPadding: leftPadding
    opacity: enabled ? 1 : 0.45

    contentItem: ButtonContent {
        symbol: control.symbol
        text: control.text
        size: control.fontSize
        weight: Font.Medium
        color: "white"
    }

    background: Rectangle {
        radius: Math.min(6, height / 2)
        color: control.down ? Qt.darker(control.tint, 1.15) : control.hovered ? Qt.lighter(control.tint, 1.06) : control.tint
    }
}
