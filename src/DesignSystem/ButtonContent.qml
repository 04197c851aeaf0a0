import QtQuick
import Vantik.DesignSystem

// The symbol and caption of the design system's buttons, centred; the caption is cut at its
// end when the button is narrower than both (internal).
Item {
    id: content

    property string symbol
    property string text
    property color color
    property real size: 13
    property int weight: Font.Normal

    readonly property bool hasSymbol: symbol !== ""
    readonly property bool hasText: text !== ""
    readonly property real gap: hasSymbol && hasText ? 5 : 0

    implicitWidth: (hasSymbol ? glyph.implicitWidth : 0) + gap + (hasText ? label.implicitWidth : 0)
    implicitHeight: Math.max(hasSymbol ? glyph.implicitHeight : 0, hasText ? label.implicitHeight : 0)

    Row {
        anchors.centerIn: parent
        spacing: content.gap

        Symbol {
            id: glyph
            anchors.verticalCenter: parent.verticalCenter
            visible: content.hasSymbol
            name: content.symbol
            size: content.size
            color: content.color
        }
        AppText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            visible: content.hasText
            width: Math.min(implicitWidth, Math.max(0, content.width - (content.hasSymbol ? glyph.implicitWidth + content.gap : 0)))
            text: content.text
            size: content.size
            weight: content.weight
            color: content.color
            elide: Text.ElideRight
        }
    }
}
