import QtQuick
import Vantik.DesignSystem

// The presence dot of AvatarView (internal): a disc in the state's colour inside a 2-pt
// surface border that separates it from the picture. A ringed state ("disconnected") shows a
// 1.5-pt band of AppPalette.success at 60 % between a 1-pt surface border and the colour, so
// the ring stays visible.
Item {
    id: dot

    property real diameter: 9
    property string presence

    // Read through the call each time: its result type is known to the compiler, a stored
    // QtObject's properties are not.
    readonly property bool ring: AppPalette.dot(presence).ring

    width: diameter
    height: diameter

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppPalette.surface
    }
    Rectangle {
        objectName: "presenceRing"
        visible: dot.ring
        anchors.fill: parent
        anchors.margins: 1
        radius: width / 2
        color: Qt.rgba(AppPalette.success.r, AppPalette.success.g, AppPalette.success.b, 0.6)
    }
    Rectangle {
        objectName: "presenceFill"
        anchors.fill: parent
        anchors.margins: dot.ring ? 2.5 : 2
        radius: width / 2
        color: AppPalette.dot(dot.presence).fill
    }
}
