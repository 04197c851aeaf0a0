import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// One line of a form: `label` on the leading side and the current `value` as a small button on
// the trailing side that opens a ChoiceList below it. Picking closes the list and calls
// `pick(id)` unless the picked choice is already `selected`. The caller supplies `value` (its
// own wording when nothing is selected) and, in `leading`, the current choice whose `person`
// (an 18-pt avatar) or `dot` shows before the value. The list starts with an empty search on
// every opening.
//
//   ChoiceField { Layout.fillWidth: true; label: ...; value: ...; choices: ...; selected: ...
//                 searchable: true; onPick: id => model.assign(id) }
Item {
    id: field

    property bool reduceMotion: false
    property string label
    property string value
    property color valueColor: AppPalette.text
    property var leading: null
    property var choices: []
    property var selected: undefined
    property bool searchable: false
    property bool disabled: false
    property bool open: false

    signal pick(string id)

    readonly property bool leadingPerson: leading !== null && leading !== undefined && leading.person !== undefined && leading.person !== null
    readonly property bool leadingDot: !leadingPerson && leading !== null && leading !== undefined && leading.dot !== undefined && leading.dot !== null

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 8

        AppText {
            id: labelText
            Layout.minimumWidth: implicitWidth
            text: field.label
            size: 12
            color: AppPalette.text2
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8 - row.spacing
        }

        T.AbstractButton {
            Accessible.role: Accessible.ComboBox
            Accessible.name: field.label
            Accessible.description: field.value
            id: valueButton
            objectName: "choiceValue"
            Layout.maximumWidth: Math.max(0, field.width - labelText.implicitWidth - 8)
            enabled: !field.disabled
            hoverEnabled: true
            leftPadding: 8
            rightPadding: 8
            topPadding: 4
            bottomPadding: 4
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            onClicked: field.open = !field.open

            background: Rectangle {
                radius: 7
                color: valueButton.hovered || field.open ? AppPalette.hover : "transparent"
            }

            contentItem: RowLayout {
                spacing: 6

                AvatarView {
                    reduceMotion: field.reduceMotion
                    visible: field.leadingPerson
                    name: field.leadingPerson ? field.leading.person.name : undefined
                    imageURL: field.leadingPerson ? field.leading.person.photo : undefined
                    size: 18
                    kind: AvatarView.Operator
                }
                Rectangle {
                    visible: field.leadingDot
                    implicitWidth: 7
                    implicitHeight: 7
                    radius: 3.5
                    color: field.leadingDot ? field.leading.dot : "transparent"
                }
                AppText {
                    Layout.fillWidth: true
                    text: field.value
                    size: 12.5
                    weight: Font.DemiBold
                    color: field.valueColor
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Symbol {
                    name: "chevron.up.chevron.down"
                    size: 8
                    color: AppPalette.text3
                }
            }
        }
    }

    AppPopup {
        id: popup
        objectName: "choicePopup"
        parent: valueButton
        x: (valueButton.width - width) / 2
        y: valueButton.height + 4
        visible: field.open
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
        onClosed: field.open = false

        Loader {
            active: field.open
            sourceComponent: ChoiceList {
                title: field.label
                choices: field.choices
                selected: field.selected
                searchable: field.searchable
                onPick: id => {
                    field.open = false;
                    if (field.selected !== undefined && field.selected !== null && field.selected === id)
                        return;
                    field.pick(id);
                }
            }
        }
    }
}
