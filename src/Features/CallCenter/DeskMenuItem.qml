import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// One entry of a DeskMenu: an optional symbol, the text, and a check mark that follows
// `marked` (what the model holds, never the entry's own toggling). `destructive` draws it in
// the danger colour.
T.MenuItem {
    id: item

    property string symbol
    property bool marked: false
    property bool destructive: false
    readonly property color ink: highlighted ? "white" : destructive ? AppPalette.danger : AppPalette.text

    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: 28
    leftPadding: 8
    rightPadding: 10
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.checkable: marked
    Accessible.checked: marked

    contentItem: RowLayout {
        id: row
        spacing: 6
        Item {
            implicitWidth: 14
            implicitHeight: 14
            Symbol {
                anchors.centerIn: parent
                visible: item.marked || item.symbol !== ""
                name: item.marked ? "checkmark" : item.symbol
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
    }

    arrow: null
    indicator: null

    background: Rectangle {
        radius: 5
        color: item.highlighted ? (item.destructive ? AppPalette.danger : AppPalette.brand) : "transparent"
    }
}
