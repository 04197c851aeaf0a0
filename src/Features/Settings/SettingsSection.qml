import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// One section of a settings pane: its header (optional) above a card holding the rows, with
// a hairline between rows.
//
//   SettingsSection { header: Texts.t("general"); SettingLabel { ... } }
ColumnLayout {
    id: section

    property string header
    default property alias rows: rowColumn.data

    Layout.fillWidth: true
    spacing: 6

    SettingsHeader {
        Layout.leftMargin: 4
        visible: section.header !== ""
        text: section.header
    }
    Panel {
        Layout.fillWidth: true
        implicitHeight: rowColumn.implicitHeight + 16
        radius: 10

        ColumnLayout {
            id: rowColumn
            anchors.fill: parent
            anchors.margins: 8
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10
        }
    }
}
