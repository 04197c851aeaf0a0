import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.CallCenter

// One fact of the caller or the page: a symbol, a small label and the value, selectable. A
// left-to-right value (an address, a number, a link) keeps its order in right-to-left text.
RowLayout {
    id: line

    property string icon
    property string label
    property string value
    property bool ltr: false
    // What is laid out: a few lines' worth, or a left-to-right line without direction controls
    // of its own; the value stays whole.
    readonly property string shown: ltr ? CallDeskLook.leftToRight(ServerText.bare(value)) : ServerText.lines(value)

    spacing: 10

    Symbol {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 3
        Layout.preferredWidth: 16
        name: line.icon
        size: 12
        color: AppPalette.brand
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        AppText {
            Layout.fillWidth: true
            text: line.label
            size: 11
            color: AppPalette.text3
        }
        TextEdit {
            objectName: "infoValue"
            Layout.fillWidth: true
            text: line.shown
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: AppPalette.text
            selectionColor: AppPalette.brand
            selectedTextColor: "white"
            font: Typeface.font(13, Font.Normal)
            // A left-to-right value is laid out unmirrored, at the leading edge all the same.
            LayoutMirroring.enabled: AppEnvironment.rightToLeft && !line.ltr
            horizontalAlignment: AppEnvironment.rightToLeft && line.ltr ? TextEdit.AlignRight : TextEdit.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: line.label + ": " + ServerText.lines(line.value)
        }
    }
}
