import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// A settings row with a pop-up choice: the label on the leading side, the current choice as a
// small button on the trailing side that opens the list of `choices` (ChoiceList objects).
// Every pick calls `pick(id)`, also of the selected one; the caller decides what that does.
//
//   SettingPicker { title: ...; systemImage: "globe"; choices: [...]; selected: current
//                   onPick: id => ... }
RowLayout {
    id: picker

    property alias title: label.title
    property alias hint: label.hint
    property alias systemImage: label.systemImage
    property var choices: []
    property string selected
    property bool open: false
    readonly property string value: {
        const c = (choices || []).find(c => c.id === selected);
        return c ? c.title : "";
    }

    signal pick(string id)

    function stepChoice(delta) {
        const ids = (choices || []).map(c => c.id);
        const i = ids.indexOf(selected);
        const next = i < 0 ? 0 : i + delta;
        if (next >= 0 && next < ids.length)
            pick(ids[next]);
    }

    Layout.fillWidth: true
    spacing: 8

    SettingLabel {
        id: label
        Layout.fillWidth: true
        // Takes what the control leaves; a long hint wraps instead of pushing it out.
        Layout.preferredWidth: 1
    }
    T.AbstractButton {
        id: valueButton
        objectName: "pickerValue"
        Accessible.role: Accessible.ComboBox
        Accessible.name: picker.title
        Accessible.description: picker.value
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        leftPadding: 10
        rightPadding: 10
        topPadding: 4
        bottomPadding: 4
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        onClicked: picker.open = !picker.open
        // Up and down step through the choices without opening the list.
        Keys.onUpPressed: picker.stepChoice(-1)
        Keys.onDownPressed: picker.stepChoice(1)

        background: Rectangle {
            radius: 7
            color: valueButton.hovered || picker.open ? AppPalette.hover : AppPalette.surface2
            border.width: valueButton.visualFocus ? 2 : 1
            border.color: valueButton.visualFocus ? AppPalette.brand : AppPalette.line
        }
        contentItem: RowLayout {
            spacing: 6
            AppText {
                text: picker.value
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
            objectName: "pickerPopup"
            x: valueButton.width - width
            y: valueButton.height + 4
            visible: picker.open
            closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
            onClosed: {
                picker.open = false;
                valueButton.forceActiveFocus();
            }

            Loader {
                active: picker.open
                sourceComponent: ChoiceList {
                    title: picker.title
                    choices: picker.choices
                    selected: picker.selected
                    onPick: id => {
                        picker.open = false;
                        picker.pick(id);
                    }
                }
            }
        }
    }
}
