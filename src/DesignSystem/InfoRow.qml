import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// A label and its value on one line, the value at the trailing end; a long value is cut at
// its end, the label never.
//
//   InfoRow { Layout.fillWidth: true; label: ...; value: ...; valueColor: AppPalette.text }
RowLayout {
    id: row

    property string label
    property string value
    property color valueColor: AppPalette.text

    spacing: 8

    AppText {
        Layout.minimumWidth: implicitWidth
        text: row.label
        size: 12
        color: AppPalette.text2
    }
    AppText {
        objectName: "infoValue"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        text: row.value
        size: 12.5
        weight: Font.DemiBold
        color: row.valueColor
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
