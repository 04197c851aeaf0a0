import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics
import Vantik.Model

// The overview report: six key figures with their change against the period before, the daily
// trend, and the top channels and pages side by side when both fit at 320 points.
ColumnLayout {
    id: view
    objectName: "overviewReport"

    required property AnalyticsModel model
    property bool reduceMotion: false
    readonly property alias trend: trend

    spacing: 16

    GridLayout {
        objectName: "kpiGrid"
        Layout.fillWidth: true
        columns: 3
        columnSpacing: 12
        rowSpacing: 12

        Repeater {
            model: view.model.kpis

            KPITile {
                required property var model

                objectName: "kpi-" + model.labelKey
                Layout.fillWidth: true
                Layout.minimumWidth: 150
                Layout.preferredWidth: 150
                icon: model.icon
                tint: AnalyticsLook.tint(model.tint, AppPalette.dark)
                label: Texts.t(model.labelKey)
                hasValue: model.hasValue
                value: model.valueText
                hasChange: model.hasChange
                chipSymbol: model.chipSymbol
                chipColor: model.chipColor
                chipText: model.chipText
                changeHelp: Texts.t("waVsPrevious").replace("{count}", view.model.rangeText)
            }
        }
    }

    TrendCard {
        id: trend
        objectName: "trendCard"
        reduceMotion: view.reduceMotion
        Layout.fillWidth: true
        model: view.model
    }

    GridLayout {
        objectName: "leaderboards"
        Layout.fillWidth: true
        columns: width >= 320 * 2 + 16 ? 2 : 1
        columnSpacing: 16
        rowSpacing: 16

        AnalyticsCard {
            objectName: "topChannels"
            Layout.fillWidth: true
            Layout.minimumWidth: 320
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 1
            title: Texts.t("waTopChannels")
            icon: "arrow.triangle.branch"
            tint: AnalyticsLook.tint("sources", AppPalette.dark)
            BarList {
                rows: view.model.topChannels
                loading: !view.model.topChannels.present
                unit: Texts.t("waVisitsUnit")
                tint: AnalyticsLook.tint("sources", AppPalette.dark)
                accessibleName: Texts.t("waTopChannels")
            }
        }
        AnalyticsCard {
            objectName: "topPages"
            Layout.fillWidth: true
            Layout.minimumWidth: 320
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 1
            title: Texts.t("waTopPages")
            icon: "doc.text"
            tint: AnalyticsLook.tint("pages", AppPalette.dark)
            BarList {
                rows: view.model.topPages
                loading: !view.model.topPages.present
                unit: Texts.t("waViews")
                tint: AnalyticsLook.tint("pages", AppPalette.dark)
                accessibleName: Texts.t("waTopPages")
            }
        }
    }
}
