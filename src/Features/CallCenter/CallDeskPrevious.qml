import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The caller's earlier calls as the desk matched them: channel and state in the state's
// colour, when and how long. A spinner while they load, "—" before, a first-call note when
// there are none.
ColumnLayout {
    id: previous

    required property CallCenterSelection selection
    property bool reduceMotion: false

    spacing: 8

    BusyWheel {
        reduceMotion: previous.reduceMotion
        visible: previous.selection.previousLoading
        running: visible
        implicitWidth: 20
        implicitHeight: 20
        Accessible.name: Texts.t("ccPreviousCalls")
    }
    CallDeskMuted {
        Layout.fillWidth: true
        visible: !previous.selection.previousLoading && !previous.selection.previousLoaded
        text: "\u2014"
    }
    CallDeskMuted {
        Layout.fillWidth: true
        visible: !previous.selection.previousLoading && previous.selection.previousLoaded
                 && previous.selection.previous.count === 0
        text: Texts.t("ccFirstCall")
    }
    Repeater {
        model: previous.selection.previousLoading ? null : previous.selection.previous
        RowLayout {
            id: row
            required property string stateText
            required property string stateColor
            required property var callType
            required property string stampText
            required property string durationText
            objectName: "previousRow"
            Layout.fillWidth: true
            spacing: 10
            Accessible.role: Accessible.ListItem
            Accessible.name: stateText + ", " + stampText + " \u00b7 " + durationText

            Symbol {
                name: CallDeskLook.channelSymbol(row.callType)
                size: 12
                color: AppPalette[row.stateColor]
            }
            AppText {
                text: row.stateText
                size: 12.5
                color: AppPalette[row.stateColor]
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 6
            }
            AppText {
                text: row.stampText + " \u00b7 " + row.durationText
                size: 12
                color: AppPalette.text3
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
