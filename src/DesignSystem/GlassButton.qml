import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// The quiet secondary button. Without a glass button style on this platform it takes the
// bordered look: a surface fill with a strong hairline. `symbol` (a symbol name) and `text`
// are both optional; `circular` makes an icon button as wide as it is high.
//
//   GlassButton { text: Texts.t("retry"); controlSize: ControlSize.Small }
//   GlassButton { symbol: "ellipsis"; circular: true; ToolTip.text: ... }
T.Button {
    id: control

    property string symbol
    property int controlSize: ControlSize.Regular
    property bool circular: false

    readonly property real fontSize: [9, 11, 13, 15][controlSize]
    readonly property real controlHeight: [16, 20, 24, 30][controlSize]

    // An icon button is named by its tooltip.
    Accessible.name: text !== "" ? text : T.ToolTip.text
    hoverEnabled: true
    implicitHeight: controlHeight
    implicitWidth: circular ? controlHeight : Math.max(controlHeight, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: circular ? 0 : [6, 8, 10, 14][controlSize]
    rightPadding: leftPadding
    opacity: enabled ? 1 : 0.45

    contentItem: ButtonContent {
        symbol: control.symbol
        text: control.text
        size: control.fontSize
        color: AppPalette.text
    }

    background: Rectangle {
        radius: control.circular ? height / 2 : Math.min(6, height / 2)
        color: control.down ? AppPalette.elevated : control.hovered ? AppPalette.hover : AppPalette.surface
        border.width: 1
        border.color: AppPalette.lineStrong
    }
}
