import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// A settings row's label: the symbol in the brand colour, then the title and, when there is
// one, the hint under it in a smaller secondary line that wraps rather than being cut.
//
//   SettingLabel { title: Texts.t("language"); systemImage: "globe" }
RowLayout {
    id: label

    property string title
    property string hint
    property string systemImage

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: title
    Accessible.description: hint

    Symbol {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 1
        Layout.preferredWidth: 18
        name: label.systemImage
        size: 14
        color: AppPalette.brand
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        AppText {
            objectName: "settingTitle"
            Layout.fillWidth: true
            text: label.title
            size: 13
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "settingHint"
            Layout.fillWidth: true
            visible: label.hint !== ""
            text: label.hint
            size: 11.5
            color: AppPalette.text2
            wrapMode: Text.Wrap
        }
    }
}
