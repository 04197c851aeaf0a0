import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.Calls

// A call window's button at the top right: a symbol on a round glass disc, brand-coloured while
// `lit`.
AbstractButton {
    id: button

    property string symbol
    property string help
    property bool lit: false

    implicitWidth: 30
    implicitHeight: 30
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.name: help
    ToolTip.visible: hovered
    ToolTip.text: help
    ToolTip.delay: 600

    background: CallGlass {
        capsule: true
    }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 12
            color: button.lit ? CallLook.brand : Qt.rgba(1, 1, 1, 0.85)
        }
    }
}
