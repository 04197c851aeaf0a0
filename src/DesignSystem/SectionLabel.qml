import QtQuick
import Vantik.DesignSystem

// A section caption: the text in capitals (the same rule in every language), small,
// tertiary, with 0.4 of extra letter spacing.
//
//   SectionLabel { text: Texts.t("details") }
Item {
    id: label

    property string text

    implicitWidth: caption.implicitWidth
    implicitHeight: caption.implicitHeight

    AppText {
        id: caption
        anchors.fill: parent
        text: ControlText.caption(label.text)
        size: 10.5
        weight: Font.DemiBold
        color: AppPalette.text3
        font.letterSpacing: 0.4
        elide: Text.ElideRight
    }
}
