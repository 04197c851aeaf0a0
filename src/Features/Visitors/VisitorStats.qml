import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Visitors

// Four counters over the whole visitor list: online, active, countries, pages. One row when
// it fits the width, else two rows of two.
Item {
    id: stats
    objectName: "visitorStats"

    required property VisitorsModel model
    // The width the strip may take.
    property real available: 600

    readonly property var cards: [
        { key: "visitorsStatOnline", value: model.onlineCount, tint: AppPalette.success, name: "statOnline" },
        { key: "visitorsStatActive", value: model.activeCount, tint: AppPalette.text, name: "statActive" },
        { key: "visitorsStatCountries", value: model.countryCount, tint: AppPalette.text, name: "statCountries" },
        { key: "visitorsStatPages", value: model.pageCount, tint: AppPalette.text, name: "statPages" }
    ]
    readonly property real cardWidth: 120
    readonly property bool wide: available >= 4 * cardWidth + 3 * 8

    implicitWidth: grid.implicitWidth
    implicitHeight: grid.implicitHeight

    GridLayout {
        id: grid
        columns: stats.wide ? 4 : 2
        rowSpacing: 8
        columnSpacing: 8

        Repeater {
            model: stats.cards
            delegate: Item {
                required property var modelData
                objectName: modelData.name
                implicitWidth: Math.max(stats.cardWidth, column.implicitWidth + 28)
                implicitHeight: column.implicitHeight + 20
                Accessible.role: Accessible.StaticText
                Accessible.name: Texts.t(modelData.key) + " " + valueText.text
                GlassCard {
                    anchors.fill: parent
                    radius: 14
                }
                ColumnLayout {
                    id: column
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.topMargin: 10
                    anchors.bottomMargin: 10
                    spacing: 2
                    SectionLabel {
                        text: Texts.t(modelData.key)
                    }
                    AppText {
                        id: valueText
                        text: VisitorsLook.count(modelData.value, AppEnvironment.language)
                        size: 22
                        weight: Font.Bold
                        color: modelData.tint
                    }
                }
            }
        }
    }
}
