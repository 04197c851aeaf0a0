import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem

// The small round button in a docked call's corner: a symbol on a dark disc, named by `help`.
AbstractButton {
    id: button

    property string symbol
    property string help

    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: help
    ToolTip.visible: hovered
    ToolTip.text: help
    ToolTip.delay: 600

    background: Rectangle {
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.35)
    }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 11.5
            color: Qt.rgba(1, 1, 1, 0.9)
        }
    }
}
