import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.Calls

// A round button of a call's control row: a symbol on a solid disc, or on the glass disc when
// `solid` is left unset. A white disc takes a dark glyph.
//
//   CallControlButton { symbol: "phone.down.fill"
//                       help: Texts.t("hangUpCall"); solid: CallLook.danger; size: 56; onClicked: call.hangUp() }
AbstractButton {
    id: button

    property string symbol
    property string help
    property var solid: undefined
    property real size: 56

    readonly property bool hasSolid: solid !== undefined && solid !== null
    readonly property bool whiteDisc: hasSolid && Qt.colorEqual(solid, "white")

    implicitWidth: size
    implicitHeight: size
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: help
    ToolTip.visible: hovered && help !== ""
    ToolTip.text: help
    ToolTip.delay: 600

    background: Item {
        CallGlass {
            anchors.fill: parent
            capsule: true
            visible: !button.hasSolid
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            visible: button.hasSolid
            color: button.hasSolid ? button.solid : "transparent"
        }
    }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 0.36 * button.size
            color: button.whiteDisc ? CallLook.background : "white"
        }
    }
}
