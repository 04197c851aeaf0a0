import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The selected call's events, oldest first: a dot in the event's colour on a rail that joins
// the dots, the event and its time. A spinner until the detail has come.
ColumnLayout {
    id: timeline

    required property CallCenterSelection selection
    property bool reduceMotion: false

    spacing: 0

    BusyWheel {
        reduceMotion: timeline.reduceMotion
        visible: !timeline.selection.eventsLoaded
        running: visible
        implicitWidth: 20
        implicitHeight: 20
        Accessible.name: Texts.t("ccTimeline")
    }
    CallDeskMuted {
        Layout.fillWidth: true
        visible: timeline.selection.eventsLoaded && timeline.selection.events.count === 0
        text: Texts.t("ccNoEvents")
    }
    Repeater {
        model: timeline.selection.events
        RowLayout {
            id: event
            required property string label
            required property string color
            required property string timeText
            required property bool last
            objectName: "timelineRow"
            Layout.fillWidth: true
            spacing: 10
            Accessible.role: Accessible.ListItem
            Accessible.name: timeText !== "" ? label + ", " + timeText : label

            Item {
                Layout.fillHeight: true
                implicitWidth: 12
                implicitHeight: texts.implicitHeight
                Rectangle {
                    visible: !event.last
                    x: 5
                    y: 12
                    width: 2
                    height: parent.height - 12
                    color: AppPalette.line
                }
                Rectangle {
                    x: 1.5
                    y: 4
                    width: 9
                    height: 9
                    radius: 4.5
                    color: AppPalette[event.color]
                }
            }
            ColumnLayout {
                id: texts
                Layout.fillWidth: true
                Layout.bottomMargin: 10
                spacing: 1
                AppText {
                    Layout.fillWidth: true
                    text: event.label
                    size: 12.5
                    weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                AppText {
                    visible: event.timeText !== ""
                    text: event.timeText
                    size: 11
                    color: AppPalette.text3
                }
            }
        }
    }
}
