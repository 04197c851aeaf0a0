import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics
import Vantik.Model

// The tracked events in a table: name, count, sessions and the conversion rate with a bar
// scaled to the best-converting event.
AnalyticsCard {
    id: view
    objectName: "eventsReport"

    required property AnalyticsModel model
    property bool reduceMotion: false
    readonly property EventListModel rows: model.eventRows

    title: Texts.t("waEvents")
    icon: "cursorarrow.click.2"
    tint: AnalyticsLook.tint("events", AppPalette.dark)

    Item {
        width: parent.width
        implicitHeight: !view.rows.present ? 120 : view.rows.count > 0 ? table.implicitHeight : empty.implicitHeight

        BusyWheel {
            reduceMotion: view.reduceMotion
            anchors.centerIn: parent
            width: 24
            height: 24
            visible: !view.rows.present
            running: visible
            Accessible.name: Texts.t("waEvents")
        }

        EmptyState {
            id: empty
            objectName: "eventsEmpty"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            visible: view.rows.present && view.rows.count === 0
            systemImage: "cursorarrow.click.2"
            title: Texts.t("waNoEvents")
            message: Texts.t("waNoEventsHint")
            tint: view.tint
        }

        Column {
            id: table
            objectName: "eventsTable"
            width: parent.width
            visible: view.rows.present && view.rows.count > 0

            component Cells: RowLayout {
                id: cells
                property alias first: firstSlot.data
                property alias second: secondSlot.data
                property alias third: thirdSlot.data
                property alias fourth: fourthSlot.data
                width: table.width
                spacing: 0
                Item {
                    id: firstSlot
                    Layout.fillWidth: true
                    implicitHeight: childrenRect.height
                }
                Item {
                    id: secondSlot
                    Layout.preferredWidth: 90
                    implicitHeight: childrenRect.height
                }
                Item {
                    id: thirdSlot
                    Layout.preferredWidth: 90
                    implicitHeight: childrenRect.height
                }
                Item {
                    id: fourthSlot
                    Layout.preferredWidth: 150
                    implicitHeight: childrenRect.height
                }
            }

            Cells {
                objectName: "eventsHeader"
                height: 28
                first: AppText {
                    width: parent.width
                    text: Texts.t("waEvents")
                    size: 11
                    weight: Font.DemiBold
                    color: AppPalette.text3
                }
                second: AppText {
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    text: Texts.t("waEventCount")
                    size: 11
                    weight: Font.DemiBold
                    color: AppPalette.text3
                }
                third: AppText {
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    text: Texts.t("waEventSessions")
                    size: 11
                    weight: Font.DemiBold
                    color: AppPalette.text3
                }
                fourth: AppText {
                    width: parent.width
                    horizontalAlignment: Text.AlignRight
                    text: Texts.t("waConversion")
                    size: 11
                    weight: Font.DemiBold
                    color: AppPalette.text3
                }
            }

            ListView {
                id: list
                objectName: "eventRows"
                width: parent.width
                height: contentHeight
                interactive: false
                model: view.rows
                Accessible.role: Accessible.List
                Accessible.name: Texts.t("waEvents")

                delegate: Column {
                    id: event
                    required property string name
                    required property string countText
                    required property string sessionsText
                    required property string rateText
                    required property real fraction

                    objectName: "eventRow"
                    width: ListView.view.width
                    Accessible.role: Accessible.ListItem
                    Accessible.name: name + ", " + countText + ", " + sessionsText + ", " + rateText

                    Rectangle {
                        width: parent.width
                        height: 1
                        color: AppPalette.line
                    }
                    Cells {
                        height: 36
                        first: AppText {
                            width: parent.width
                            anchors.verticalCenter: parent.verticalCenter
                            // Event names read left to right in every language.
                            text: Bidi.mark(false) + event.name
                            size: 13
                            weight: Font.DemiBold
                            elide: Text.ElideRight
                        }
                        second: AppText {
                            width: parent.width
                            horizontalAlignment: Text.AlignRight
                            text: event.countText
                            size: 13
                        }
                        third: AppText {
                            width: parent.width
                            horizontalAlignment: Text.AlignRight
                            text: event.sessionsText
                            size: 13
                        }
                        fourth: Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 8
                            ShareBar {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 70
                                fraction: event.fraction
                                tint: view.tint
                            }
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: event.rateText
                                size: 13
                                weight: Font.DemiBold
                            }
                        }
                    }
                }
            }
        }
    }
}
