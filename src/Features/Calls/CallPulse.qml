import QtQuick

// Two soft blue rings that breathe behind a waiting call's avatar, once every 1.8 s from the
// wall clock, so every pulse on screen is in step. Still under reduced motion.
Item {
    id: pulse

    property bool reduceMotion: false
    property real phase: 0

    implicitWidth: 156
    implicitHeight: 156
    Accessible.ignored: true

    function update() {
        const t = Date.now() / 1000
        pulse.phase = pulse.reduceMotion ? 0 : (1 - Math.cos(Math.PI * t / 0.9)) / 2
    }
    Timer {
        interval: 33
        repeat: true
        running: !pulse.reduceMotion && pulse.visible
        triggeredOnStart: true
        onTriggered: pulse.update()
    }
    onReduceMotionChanged: update()

    Rectangle {
        objectName: "outerRing"
        anchors.centerIn: parent
        width: 156
        height: 156
        radius: 78
        color: Qt.rgba(90 / 255, 148 / 255, 1, 0.05)
        scale: 0.92 + 0.18 * pulse.phase
    }
    Rectangle {
        objectName: "innerRing"
        anchors.centerIn: parent
        width: 132
        height: 132
        radius: 66
        color: Qt.rgba(90 / 255, 148 / 255, 1, 0.10)
        scale: 0.96 + 0.10 * pulse.phase
    }
}
