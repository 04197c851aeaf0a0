import QtQuick
import Vantik.DesignSystem

// The fixed grid of fifty emoji, ten to a row; a click hands the emoji to `pick`.
Item {
    id: grid

    signal pick(string emoji)

    readonly property var emoji: [
        "\u{1F60A}", "\u{1F642}", "\u{1F600}", "\u{1F601}", "\u{1F602}", "\u{1F923}", "\u{1F609}", "\u{1F60D}", "\u{1F970}", "\u{1F618}",
        "\u{1F917}", "\u{1F914}", "\u{1F605}", "\u{1F607}", "\u{1F60E}", "\u{1F973}", "\u{1F622}", "\u{1F614}", "\u{1F62E}", "\u{1F64F}",
        "\u{1F44D}", "\u{1F44E}", "\u{1F44C}", "\u{1F44F}", "\u{1F64C}", "\u{1F4AA}", "\u{1F91D}", "\u270C\uFE0F", "\u{1F44B}", "\u2705",
        "\u274C", "\u2B50", "\u{1F525}", "\u{1F389}", "\u2764\uFE0F", "\u{1F499}", "\u{1F4AF}", "\u{1F4E6}", "\u{1F4DE}", "\u{1F4E7}",
        "\u23F0", "\u{1F4CD}", "\u{1F4B3}", "\u{1F6D2}", "\u{1F69A}", "\u{1F381}", "\u{1F4CC}", "\u{1F4DD}", "\u26A0\uFE0F", "\u2139\uFE0F"
    ]

    implicitWidth: cells.implicitWidth + 20
    implicitHeight: cells.implicitHeight + 20

    Grid {
        id: cells
        x: 10
        y: 10
        columns: 10
        columnSpacing: 2
        rowSpacing: 2
        Repeater {
            model: grid.emoji
            Item {
                required property string modelData
                required property int index
                objectName: "emoji" + index
                width: 30
                height: 30
                Text {
                    anchors.centerIn: parent
                    text: parent.modelData
                    font.pixelSize: 20
                    textFormat: Text.PlainText
                }
                TapHandler {
                    onTapped: grid.pick(parent.modelData)
                }
            }
        }
    }
}
