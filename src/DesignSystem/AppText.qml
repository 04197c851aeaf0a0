import QtQuick
import Vantik.DesignSystem

// Text in the application's face at `size` points and `weight`; always plain text, so server
// and customer texts are never read as markup. Lines align to the leading edge (the right in a
// right-to-left layout) whatever the text's own direction; set horizontalAlignment to change it.
//
//   AppText { text: contact.name; size: 12.5; weight: Font.DemiBold; color: AppPalette.text2 }
Text {
    property real size: 13
    property int weight: Font.Normal

    color: AppPalette.text
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignLeft
    AppFont.size: size
    AppFont.weight: weight
}
