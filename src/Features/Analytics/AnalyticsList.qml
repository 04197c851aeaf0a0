import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics
import Vantik.Model

// The list column of the web-analytics page: the title with the refresh button (Ctrl+R while
// the column is on screen), the visitors on the website now, the period picker, and the report
// sections. Showing the column activates the model (the live count runs while it is shown).
Item {
    id: page
    objectName: "analyticsList"

    required property AnalyticsModel model
    property bool reduceMotion: false

    Component.onCompleted: model.activate()
    Component.onDestruction: if (model)
        model.deactivate()

    Accessible.role: Accessible.Pane
    Accessible.name: Texts.t("navAnalytics")

    Shortcut {
        sequence: "Ctrl+R"
        enabled: page.visible
        context: Qt.WindowShortcut
        onActivated: page.model.refresh()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Item {
                    implicitWidth: 40
                    implicitHeight: 40
                    GradientFill {
                        anchors.fill: parent
                        radius: 12
                        start: Qt.point(0, 0)
                        end: Qt.point(0, 1)
                        stops: AnalyticsLook.pageTile
                    }
                    Symbol {
                        anchors.centerIn: parent
                        name: "chart.bar.xaxis"
                        size: 17
                        color: "white"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText {
                        Layout.fillWidth: true
                        text: Texts.t("navAnalytics")
                        size: 18
                        weight: Font.Bold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: Texts.t("waSubtitle")
                        size: 11.5
                        color: AppPalette.text2
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                BorderlessButton {
                    objectName: "refreshButton"
                    Layout.leftMargin: 4
                    symbol: "arrow.clockwise"
                    symbolSize: 14
                    toolTipText: Texts.t("refresh")
                    Accessible.name: toolTipText
                    onClicked: page.model.refresh()
                }
            }

            LiveVisitorsPill {
                objectName: "livePill"
                Layout.fillWidth: true
                visible: page.model.hasLive
                count: page.model.live
                countText: page.model.liveText
                reduceMotion: page.reduceMotion
            }

            SegmentedPicker {
                objectName: "rangePicker"
                Layout.fillWidth: true
                accessibleName: Texts.t("waRange" + page.model.range)
                choices: AnalyticsLook.ranges.map(days => ({
                            "value": days,
                            "title": Texts.t(AnalyticsLook.rangeKey(days))
                        }))
                selected: page.model.range
                onPick: value => page.model.setRangeDays(value)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.line
        }

        ListView {
            id: sections
            objectName: "sectionList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            topMargin: 10
            bottomMargin: 10
            leftMargin: 10
            rightMargin: 10
            model: AnalyticsLook.sections
            keyNavigationEnabled: true
            currentIndex: AnalyticsLook.sections.indexOf(page.model.section)
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: Texts.t("navAnalytics")

            delegate: AnalyticsSectionRow {
                required property string modelData
                width: ListView.view.width - 20
                section: modelData
                selected: modelData === page.model.section
                onClicked: page.model.section = modelData
            }
        }
    }
}
