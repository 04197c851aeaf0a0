import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The desk's six counters in three columns: waiting, active, longest wait, over the service
// level, missed today, today. The live queue's own counts are never blank; the overview's read
// "—" until it has come.
GridLayout {
    id: stats

    required property CallCenterModel model
    readonly property string language: AppEnvironment.language
    readonly property var overview: model.overview

    columns: 3
    columnSpacing: 8
    rowSpacing: 8

    Repeater {
        model: [
            { key: "ccWaiting", value: stats.model.queue.waitingText, tint: AppPalette.warning },
            { key: "ccActive", value: CallDeskLook.overviewCount(stats.overview, "activeCalls", stats.language), tint: AppPalette.success },
            { key: "ccLongestWait", value: stats.model.queue.longestWaitText, tint: AppPalette.text },
            { key: "ccSlaBreached", value: stats.model.queue.slaBreachedText, tint: AppPalette.danger },
            { key: "ccMissedToday", value: CallDeskLook.overviewCount(stats.overview, "missedToday", stats.language), tint: AppPalette.text },
            { key: "ccToday", value: CallDeskLook.overviewCount(stats.overview, "todayCalls", stats.language), tint: AppPalette.text }
        ]

        Item {
            id: tile
            required property var modelData
            objectName: "stat-" + modelData.key
            Layout.fillWidth: true
            Layout.minimumWidth: 10
            Layout.preferredWidth: 10
            implicitHeight: column.implicitHeight + 14
            Accessible.role: Accessible.StaticText
            Accessible.name: Texts.t(modelData.key) + ": " + modelData.value

            Panel {
                anchors.fill: parent
                radius: 10
            }
            Column {
                id: column
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 2
                AppText {
                    objectName: "statLabel"
                    width: parent.width
                    text: Texts.t(tile.modelData.key)
                    size: 10.5
                    weight: Font.DemiBold
                    color: AppPalette.text3
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    fontSizeMode: Text.HorizontalFit
                    // Down to 0.8 of its size, in the font's own points (a design point is a pixel).
                    minimumPointSize: 0.8 * font.pointSize
                }
                AppText {
                    width: parent.width
                    text: tile.modelData.value
                    size: 18
                    weight: Font.Bold
                    color: tile.modelData.tint
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
    }
}
