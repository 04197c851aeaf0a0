import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// A symbol and a text; the symbols of stacked rows share one 16-pt column so the texts line
// up. With `selectable` the user can select and copy the text.
//
//   FactRow { Layout.fillWidth: true; systemImage: "envelope"; text: contact.email; selectable: true }
RowLayout {
    id: row

    property string systemImage
    property string text
    property bool selectable: false

    spacing: 10

    // The symbol is centred on the first line of the text.
    Item {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 16
        implicitHeight: metrics.height

        Symbol {
            anchors.centerIn: parent
            name: row.systemImage
            size: 12
            color: AppPalette.text3
        }
    }

    FontMetrics {
        id: metrics
        font: row.selectable ? selectableText.font : plainText.font
    }

    AppText {
        id: plainText
        objectName: "factText"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        visible: !row.selectable
        text: row.text
        size: 12.5
        wrapMode: Text.Wrap
    }

    TextEdit {
        id: selectableText
        objectName: "factSelectableText"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        visible: row.selectable
        readOnly: true
        selectByMouse: true
        horizontalAlignment: TextEdit.AlignLeft
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        text: row.text
        color: AppPalette.text
        selectionColor: AppPalette.selected
        selectedTextColor: AppPalette.text
        AppFont.size: 12.5
    }
}
