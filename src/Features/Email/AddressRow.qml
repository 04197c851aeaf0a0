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
        font: Typeface.font(12.5, Font.Normal)
        color: AppPalette.text
        placeholderText: row.ltr ? Texts.t("emailAddressSample") : ""
        placeholderTextColor: AppPalette.text3
        // Set outright: addresses read left to right in every language, the subject follows it.
        LayoutMirroring.enabled: false
        horizontalAlignment: !row.ltr && AppEnvironment.rightToLeft ? Text.AlignRight : Text.AlignLeft
        Accessible.name: row.label
        selectByMouse: true
    }
    Row {
        id: tail
    }
}
