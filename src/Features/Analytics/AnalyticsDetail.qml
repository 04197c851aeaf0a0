import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics
import Vantik.Model

// The report pane of the web-analytics page: the section's header with its period, its
// failure with a retry, a note when the server cut the report short, and the section's report.
// A plan without web analytics (the model's lock) shows only the locked notice.
Item {
    id: page
    objectName: "analyticsDetail"

    required property AnalyticsModel model
    property bool reduceMotion: false

    readonly property string section: model.section
    readonly property color tint: AnalyticsLook.tint(section, AppPalette.dark)
    readonly property alias scroller: scroll

    Accessible.role: Accessible.Pane
    Accessible.name: Texts.t(AnalyticsLook.titleKey(section))

    EmptyState {
        objectName: "lockedNotice"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: page.model.locked
        systemImage: "lock.fill"
        title: Texts.t("waLocked")
        message: Texts.t("waLockedHint")
        tint: AppPalette.warning
        Accessible.role: Accessible.StaticText
        Accessible.name: title
    }

    Rectangle {
        anchors.fill: parent
        visible: !page.model.locked
        color: AppPalette.appBackground
    }

    ScrollView {
        id: scroll
        objectName: "reportScroll"
        anchors.fill: parent
        visible: !page.model.locked
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Item {
            width: scroll.availableWidth
            implicitHeight: stack.implicitHeight + 48

            ColumnLayout {
                id: stack
                x: Math.max(24, (parent.width - 1080) / 2 + 24)
                y: 24
                width: Math.min(parent.width, 1080) - 48
                spacing: 16

                RowLayout {
                    objectName: "reportHeader"
                    Layout.fillWidth: true
                    spacing: 12

                    Item {
                        implicitWidth: 36
                        implicitHeight: 36
                        Rectangle {
                            anchors.fill: parent
                            radius: 11
                            color: Qt.rgba(page.tint.r, page.tint.g, page.tint.b, 0.14)
                        }
                        Symbol {
                            anchors.centerIn: parent
                            name: AnalyticsLook.icon(page.section)
                            size: 15
                            color: page.tint
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        AppText {
                            objectName: "reportTitle"
                            Layout.fillWidth: true
                            text: Texts.t(AnalyticsLook.titleKey(page.section))
                            size: 20
                            weight: Font.Bold
                            elide: Text.ElideRight
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        AppText {
                            objectName: "reportSubtitle"
                            Layout.fillWidth: true
                            text: Texts.t(AnalyticsLook.hintKey(page.section)) + " \u00b7 " + Texts.t(AnalyticsLook.rangeKey(page.model.range))
                            size: 12
                            color: AppPalette.text2
                            elide: Text.ElideRight
                        }
                    }
                }

                Banner {
                    objectName: "errorBanner"
                    Layout.fillWidth: true
                    visible: page.model.notice.shown
                    severity: page.model.notice.severity
                    message: page.model.notice.message
                    actionTitle: Texts.t("retry")
                    action: () => page.model.refresh()
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: message
                }

                RowLayout {
                    objectName: "truncatedNote"
                    Layout.fillWidth: true
                    visible: page.model.truncated
                    spacing: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: note.text
                    Symbol {
                        name: "info.circle"
                        size: 11.5
                        color: AppPalette.text2
                    }
                    AppText {
                        id: note
                        Layout.fillWidth: true
                        text: Texts.t("waTruncated")
                        size: 11.5
                        color: AppPalette.text2
                        wrapMode: Text.Wrap
                    }
                }

                Loader {
                    id: report
                    objectName: "report"
                    Layout.fillWidth: true
                    sourceComponent: ({
                            "overview": overview,
                            "sources": sources,
                            "pages": pages,
                            "geography": geography,
                            "technology": technology,
                            "events": events
                        })[page.section] ?? overview
                }
            }
        }
    }

    Component {
        id: overview
        AnalyticsOverviewView {
            reduceMotion: page.reduceMotion
            model: page.model
        }
    }
    Component {
        id: sources
        AnalyticsSourcesView {
            model: page.model
        }
    }
    Component {
        id: pages
        AnalyticsPagesView {
            model: page.model
        }
    }
    Component {
        id: geography
        AnalyticsGeographyView {
            model: page.model
        }
    }
    Component {
        id: technology
        AnalyticsTechnologyView {
            model: page.model
        }
    }
    Component {
        id: events
        AnalyticsEventsView {
            reduceMotion: page.reduceMotion
            model: page.model
        }
    }
}
