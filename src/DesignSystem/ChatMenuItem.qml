import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// One entry of a ChatMenu: a check mark column, the text, and an arrow when it opens a
// submenu (pointing to the trailing side). A choice shows the model's state through `marked`
// instead of flipping its own mark, so a refused or failed choice leaves the mark where it was.
T.MenuItem {
    id: item

    // A choice among others, and whether the model has it chosen.
    property bool choice: false
    property bool marked: false

    readonly property color ink: highlighted ? "white" : AppPalette.text

    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: visible ? 28 : 0
    leftPadding: 8
    rightPadding: 10
    opacity: enabled ? 1 : 0.45

    contentItem: RowLayout {
        id: row
        spacing: 6
        Item {
            implicitWidth: 14
            implicitHeight: 14
            Symbol {
                anchors.centerIn: parent
                visible: item.marked || item.checked
                name: "checkmark"
                size: 11
                color: item.ink
            }
        }
        AppText {
            Layout.fillWidth: true
            text: item.text
            color: item.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        Symbol {
            visible: item.subMenu !== null
            Layout.leftMargin: 16
            name: "chevron.forward" // turns round in right-to-left
            size: 10
            color: item.highlighted ? "white" : AppPalette.text3
        }
    }

    arrow: null
    indicator: null

    Accessible.checkable: item.checkable || item.choice
    Accessible.checked: item.marked || item.checked

    background: Rectangle {
        radius: 5
        color: item.highlighted ? AppPalette.brand : "transparent"
    }
}
