import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics
import Vantik.Model

// The pattern of the sources, pages and geography reports: an insight strip over the report's
// items (once it has arrived with at least one), then a card with the dimension picker in its
// header and the ranked bar list.
ColumnLayout {
    id: view

    required property AnalyticsModel model
    property BarListModel rows
    property string section
    property string titleKey
    property string icon
    property int pickerWidth: 280
    // {value, key} per segment.
    property var dimensions: []
    property string dimension
    property string unitKey
    property string totalKey

    signal pick(string value)

    readonly property color tint: AnalyticsLook.tint(section, AppPalette.dark)

    spacing: 16

    InsightStrip {
        objectName: "insightStrip"
        Layout.fillWidth: true
        visible: view.rows.present && view.rows.itemCount > 0
        rows: view.rows
        totalLabel: Texts.t(view.totalKey)
        tint: view.tint
    }

    AnalyticsCard {
        objectName: "breakdownCard"
        Layout.fillWidth: true
        title: Texts.t(view.titleKey)
        icon: view.icon
        tint: view.tint
        controls: [
            SegmentedPicker {
                objectName: "dimensionPicker"
                width: view.pickerWidth
                accessibleName: Texts.t(view.titleKey)
                choices: view.dimensions.map(d => ({
                            "value": d.value,
                            "title": Texts.t(d.key)
                        }))
                selected: view.dimension
                onPick: value => view.pick(value)
            }
        ]
        BarList {
            objectName: "breakdownList"
            rows: view.rows
            loading: !view.rows.present
            unit: Texts.t(view.unitKey)
            tint: view.tint
            accessibleName: Texts.t(view.titleKey)
        }
    }
}
