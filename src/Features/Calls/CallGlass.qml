import QtQuick
import Vantik.Calls

// The glass surface of the call views, always in its dark form: a faint white fill, the tint
// over it at a quarter of its opacity, and a hairline inside the edge.
Item {
    id: glass

    property real radius: 0
    property bool capsule: false
    property color tint: "transparent"

    readonly property real cornerRadius: capsule ? Math.min(width, height) / 2 : Math.min(radius, Math.min(width, height) / 2)

    Rectangle {
        anchors.fill: parent
        radius: glass.cornerRadius
        color: Qt.rgba(1, 1, 1, 0.12)
    }
    Rectangle {
        anchors.fill: parent
        radius: glass.cornerRadius
        color: glass.tint
        opacity: 0.25
        visible: glass.tint.a > 0
    }
    Rectangle {
        anchors.fill: parent
        radius: glass.cornerRadius
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(CallLook.line.r, CallLook.line.g, CallLook.line.b, 0.8)
    }
}
