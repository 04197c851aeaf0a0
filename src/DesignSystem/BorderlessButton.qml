import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Vantik.DesignSystem

// A button that is only its symbol (and optional caption) in `color`: close and clear buttons,
// small tools. `toolTipText` shows on hover.
//
//   BorderlessButton { symbol: "xmark"; symbolSize: 10; color: AppPalette.text3; onClicked: ... }
T.Button {
    id: control

    property string symbol
    property real symbolSize: 13
    property int weight: Font.Normal
    property color color: AppPalette.text2
    property string toolTipText

    // An icon button is named by its tooltip.
    Accessible.name: text !== "" ? text : toolTipText
    hoverEnabled: true
    padding: 2
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    opacity: !enabled ? 0.45 : down ? 0.6 : 1

    contentItem: ButtonContent {
        symbol: control.symbol
        text: control.text
        size: control.symbolSize
        weight: control.weight
        color: control.color
    }

    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 600
}
