import QtQuick
import QtQuick.Controls.Basic.impl
import QtQuick.Templates as T

// The busy wheel of the controls (ten dots filling in turn). While the desktop asks for less
// motion (`reduceMotion`) the same ring of dots stands still, half filled, and comes and goes
// without fading.
//
//   BusyWheel { running: model.loading; reduceMotion: page.reduceMotion }
T.BusyIndicator {
    id: control

    property bool reduceMotion: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 6

    contentItem: Item {
        id: face
        implicitWidth: 48
        implicitHeight: 48

        // Out of sight (hidden itself or with its pane) the wheel neither turns nor fades: each
        // step would draw the window for nothing. The face hears of that before whoever binds the
        // wheel's running to its visibility (or the other way round), and ends a fade begun anyway.
        onVisibleChanged: if (!visible && fade.running) fade.complete()

        BusyIndicatorImpl {
            objectName: "turningWheel"
            anchors.fill: parent
            pen: control.palette.dark
            fill: control.palette.dark
            running: control.running && face.visible && !control.reduceMotion
            opacity: control.running && !control.reduceMotion ? 1 : 0
            Behavior on opacity {
                enabled: !control.reduceMotion && face.visible
                OpacityAnimator { id: fade; duration: 250 }
            }
        }

        Item {
            id: still
            objectName: "stillWheel"
            anchors.fill: parent
            visible: control.running && control.reduceMotion
            readonly property real side: Math.min(width, height)
            readonly property int dot: side / 12

            Repeater {
                model: still.visible ? 10 : 0
                Rectangle {
                    required property int index
                    readonly property real turn: index * Math.PI / 5
                    readonly property real reach: still.side / 2 - still.dot
                    x: (still.width - still.side) / 2 + still.side / 2 - still.dot + reach * Math.sin(turn)
                    y: (still.height - still.side) / 2 + still.side / 2 - still.dot - reach * Math.cos(turn)
                    width: 2 * still.dot
                    height: 2 * still.dot
                    radius: still.dot
                    antialiasing: true
                    color: index < 5 ? control.palette.dark : "transparent"
                    border.width: 1
                    border.color: control.palette.dark
                }
            }
        }
    }
}
