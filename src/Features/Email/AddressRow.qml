import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem

// One address row: the label and a plain field, always left to right (addresses are).
RowLayout {
    id: row

    property string label
    property alias text: field.text
    property real labelWidth: 44
    property real labelSize: 12
    property bool ltr: true
    default property alias accessory: tail.data

    spacing: 8

    AppText {
        Layout.minimumWidth: row.labelWidth
        text: row.label
        size: row.labelSize
        weight: Font.DemiBold
        color: AppPalette.text2
    }
    TextField {
        id: field
        objectName: "field-" + row.label
        Layout.fillWidth: true
        background: null
        padding: 2
        font.pixelSize: 12.5
        color: AppPalette.text
        placeholderText: row.ltr ? Texts.t("emailAddressSample") : ""
        placeholderTextColor: AppPalette.text3
        horizontalAlignment: row.ltr ? Text.AlignLeft : (AppEnvironment.rightToLeft ? Text.AlignRight : Text.AlignLeft)
        LayoutMirroring.enabled: row.ltr ? false : AppEnvironment.rightToLeft
        Accessible.name: row.label
        selectByMouse: true
    }
    Row {
        id: tail
    }
}
