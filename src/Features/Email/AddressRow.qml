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
    // A sample address as the placeholder of a left-to-right row.
    property bool sample: true
    property real fieldSize: 12.5
    default property alias accessory: tail.data

    spacing: 8

    function focusField() { field.forceActiveFocus() }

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
        font: Typeface.font(row.fieldSize, Font.Normal)
        color: AppPalette.text
        placeholderText: row.sample && row.ltr ? Texts.t("emailAddressSample") : ""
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
