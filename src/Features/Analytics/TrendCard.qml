import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics
import Vantik.Model

// The daily trend of the period, sessions or page views: a line over a shaded area, every day
// of the period a point (0 for a day without figures). Pointing into the chart marks the
// nearest day with a dashed rule, a marker and a callout of the day and its value. The chart
// runs left to right in every language; the callout reads in the interface's direction.
AnalyticsCard {
    id: card

    required property AnalyticsModel model
    property bool reduceMotion: false
    property bool showViews: false
    readonly property alias chart: chart

    title: Texts.t("waTrend")
    icon: "chart.xyaxis.line"
    tint: AppPalette.brand
    controls: [
        SegmentedPicker {
            objectName: "seriesPicker"
            width: 220
            accessibleName: Texts.t("waTrend")
            choices: [{
                    "value": false,
                    "title": Texts.t("waSessions")
                }, {
                    "value": true,
                    "title": Texts.t("waPageviews")
                }]
            selected: card.showViews
            onPick: value => card.showViews = value
        }
    ]

    Item {
        width: parent.width
        implicitHeight: !card.model.hasOverview ? 240 : chart.hasData ? 240 : empty.implicitHeight

        // Not loaded yet.
        Rectangle {
            objectName: "trendPlaceholder"
            anchors.fill: parent
            visible: !card.model.hasOverview
            radius: 10
            color: Qt.rgba(AppPalette.elevated.r, AppPalette.elevated.g, AppPalette.elevated.b, 0.6 * AppPalette.elevated.a)
            BusyWheel {
                reduceMotion: card.reduceMotion
                anchors.centerIn: parent
                width: 24
                height: 24
                running: card.model.overviewLoading
                visible: running
                Accessible.name: Texts.t("waTrend")
            }
        }

        EmptyState {
            id: empty
            objectName: "trendEmpty"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            visible: card.model.hasOverview && !chart.hasData
            systemImage: "chart.xyaxis.line"
            title: Texts.t("waNoData")
            message: Texts.t("waNoDataHint")
            tint: AppPalette.brand
        }

        Item {
            id: frame
            anchors.fill: parent
            visible: card.model.hasOverview && chart.hasData
            // Charts read left to right in every language.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true

            TrendChart {
                id: chart
                objectName: "trendChart"
                anchors.fill: parent
                model: card.model
                showViews: card.showViews
                lineColor: AppPalette.brand
                gridColor: AppPalette.line
                labelColor: AppPalette.text3
                Accessible.role: Accessible.Chart
                Accessible.name: Texts.t("waTrend") + ", " + (card.showViews ? Texts.t("waPageviews") : Texts.t("waSessions"))

                HoverHandler {
                    id: hover
                    onPointChanged: if (hovered)
                        chart.pointAt(point.position.x)
                    onHoveredChanged: if (!hovered)
                        chart.clearPointer()
                }
            }

            // The rule through the plot at the day under the pointer.
            Column {
                objectName: "trendRule"
                visible: chart.selectedIndex >= 0
                x: Math.round(chart.markerX)
                y: chart.plot.y
                spacing: 3
                Repeater {
                    model: Math.floor(chart.plot.height / 6) + 1
                    Rectangle {
                        width: 1
                        height: 3
                        color: Qt.rgba(AppPalette.text3.r, AppPalette.text3.g, AppPalette.text3.b, 0.45)
                    }
                }
            }
            Rectangle {
                objectName: "trendMarker"
                visible: chart.selectedIndex >= 0
                width: 9
                height: 9
                radius: 4.5
                x: chart.markerX - width / 2
                y: chart.markerY - height / 2
                color: AppPalette.brand
                border.color: AppPalette.surface
                border.width: 1.5
            }

            Item {
                id: callout
                objectName: "trendCallout"
                visible: chart.selectedIndex >= 0
                width: calloutColumn.implicitWidth + 20
                height: calloutColumn.implicitHeight + 12
                x: Math.max(0, Math.min(frame.width - width, chart.markerX - width / 2))
                y: chart.markerY - 8 - 4.5 - height
                Accessible.role: Accessible.ToolTip
                Accessible.name: dayText.text + ", " + valueText.text

                SoftShadow {
                    anchors.fill: parent
                    radius: 8
                    color: Qt.rgba(0, 0, 0, 0.08)
                    blur: 6
                    offsetY: 2
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: AppPalette.surface
                    border.color: AppPalette.line
                    border.width: 1
                }
                ColumnLayout {
                    id: calloutColumn
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                    spacing: 2
                    // The callout reads in the interface's own direction.
                    LayoutMirroring.enabled: AppEnvironment.rightToLeft
                    LayoutMirroring.childrenInherit: true

                    AppText {
                        id: dayText
                        objectName: "calloutDay"
                        text: chart.selectedDay
                        size: 11
                        color: AppPalette.text2
                    }
                    AppText {
                        id: valueText
                        objectName: "calloutValue"
                        text: Bidi.mark(AppEnvironment.rightToLeft) + chart.selectedValue + " " + (card.showViews ? Texts.t("waViews") : Texts.t("waVisitsUnit"))
                        size: 13
                        weight: Font.Bold
                    }
                }
            }
        }
    }
}
