import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.ThreadView

// A voice note: play and pause, its waveform (a tap seeks) and the time. It keeps its own
// player, which fetches the note through the shared attachment cache.
Item {
    id: view

    required property var attachment
    property bool outgoing: false

    readonly property color ink: outgoing ? "white" : AppPalette.text
    readonly property var bars: attachment && attachment.id ? player.bars(attachment.id) : []

    implicitWidth: 252
    implicitHeight: 52

    NotePlayer {
        id: player
    }
    Component.onDestruction: player.disappear()

    GradientFill {
        anchors.fill: parent
        visible: view.outgoing
        radius: 18
        stops: AppPalette.bubbleOutgoing
    }
    Rectangle {
        anchors.fill: parent
        visible: !view.outgoing
        radius: 18
        color: AppPalette.bubbleIncoming
        border.width: 1
        border.color: AppPalette.bubbleIncomingBorder
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 14
        spacing: 10
        Rectangle {
            objectName: "playButton"
            implicitWidth: 32
            implicitHeight: 32
            radius: 16
            color: view.outgoing ? Qt.rgba(1, 1, 1, 0.22) : AppPalette.brandSoft
            Symbol {
                anchors.centerIn: parent
                name: player.playing ? "pause.fill" : "play.fill"
                size: 13
                color: view.outgoing ? "white" : AppPalette.brand
            }
            TapHandler {
                onTapped: player.toggle(view.attachment)
            }
        }
        Item {
            id: wave
            Layout.fillWidth: true
            Layout.fillHeight: true
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Repeater {
                    model: view.bars
                    Rectangle {
                        required property var modelData
                        required property int index
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(1, (wave.width - 2 * (view.bars.length - 1)) / Math.max(1, view.bars.length))
                        height: Math.max(3, modelData)
                        radius: width / 2
                        color: view.ink
                        opacity: (index + 0.5) / view.bars.length <= player.fraction ? 1 : 0.35
                    }
                }
            }
            TapHandler {
                onTapped: point => player.seek(point.position.x, wave.width)
            }
        }
        AppText {
            objectName: "noteTime"
            text: {
                player.position; player.duration; player.playing
                return player.timeText(view.attachment ? view.attachment.sizeText : "")
            }
            size: 11
            color: view.ink
            opacity: 0.8
        }
    }
}
