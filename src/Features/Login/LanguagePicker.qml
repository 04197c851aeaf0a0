import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// The interface-language menu of the sign-in card: the current language's own name and a
// chevron; the list names each language in itself. `pick(code)` reports a choice.
T.AbstractButton {
    id: picker

    property string current: "en"
    property bool open: false
    readonly property var languages: [{
            "id": "fa",
            "title": "فارسی"
        }, {
            "id": "en",
            "title": "English"
        }, {
            "id": "tr",
            "title": "Türkçe"
        }]

    signal pick(string code)

    Accessible.role: Accessible.ComboBox
    Accessible.name: Texts.t("language")
    Accessible.description: picker.languages.find(l => l.id === picker.current)?.title ?? ""
    hoverEnabled: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    onClicked: open = !open
    Keys.onSpacePressed: open = !open

    background: Rectangle {
        radius: 7
        color: picker.hovered || picker.open ? AppPalette.hover : "transparent"
        border.width: picker.visualFocus ? 1 : 0
        border.color: AppPalette.brand
    }

    contentItem: RowLayout {
        spacing: 6

        AppText {
            objectName: "languageValue"
            text: picker.languages.find(l => l.id === picker.current)?.title ?? ""
            size: 12.5
            weight: Font.DemiBold
        }
        Symbol {
            name: "chevron.up.chevron.down"
            size: 8
            color: AppPalette.text3
        }
    }

    AppPopup {
        objectName: "languagePopup"
        parent: picker
        x: picker.width - width
        y: picker.height + 4
        visible: picker.open
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
        onClosed: picker.open = false

        Loader {
            active: picker.open
            sourceComponent: ChoiceList {
                choices: picker.languages
                selected: picker.current
                onPick: id => {
                    picker.open = false;
                    if (id !== picker.current)
                        picker.pick(id);
                }
            }
        }
    }
}
