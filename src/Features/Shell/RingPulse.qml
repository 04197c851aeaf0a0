import QtQuick
import Vantik.DesignSystem

// The ring that pulses around a ringing caller's avatar: every 1.2 s a ring starts at the
// avatar's size, 2 pt wide at 70 % opacity, and grows to one and a half times the size, 12 pt
// wide, fading out. Every pulse on screen keeps the same phase. With reduced motion it is
// drawn once and stays still. It takes no input. Each step redraws the window, so it steps
// only while it can be seen: shown, in a window on screen and not minimised.
Item {
    id: pulse

    property bool reduceMotion: false
    // 0 ... 1 through one period.
    property real phase: 0
    readonly property real eased: 1 - (1 - phase) * (1 - phase)
    readonly property bool seen: visible && Window.window !== null && Window.window.visible
                                 && Window.visibility !== Window.Minimized && Window.visibility !== Window.Hidden
    readonly property bool animating: !reduceMotion && seen

    Accessible.ignored: true

    Timer {
        interval: 33
        repeat: true
        running: pulse.animating
        triggeredOnStart: true
        onTriggered: pulse.phase = (Date.now() % 1200) / 1200
    }
    onReduceMotionChanged: {
        if (reduceMotion)
            phase = 0;
    }

    Rectangle {
        objectName: "ring"
        anchors.centerIn: parent
        width: pulse.width
        height: pulse.height
        radius: width / 2
        color: "transparent"
        border.width: 2 + 10 * pulse.eased
        border.color: Qt.rgba(AppPalette.success.r, AppPalette.success.g, AppPalette.success.b, (1 - pulse.eased) * 0.7)
        scale: 1 + 0.5 * pulse.eased
    }
}
