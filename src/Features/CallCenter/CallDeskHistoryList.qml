import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The past calls, newest first as the backend sends them; the one selection of the desk
// highlights a row, chosen by click or arrow keys.
ListView {
    id: list
    objectName: "historyList"

    required property CallCenterModel desk
    property bool reduceMotion: false

    clip: true
    model: list.desk.queue.history
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    keyNavigationEnabled: false
    reuseItems: true
    currentIndex: -1
    topMargin: 6
    bottomMargin: 6
    ScrollBar.vertical: ScrollBar {}
    Accessible.role: Accessible.List
    Accessible.name: Texts.t("ccHistory")

    ArrowKeyPicking.ids: list.desk.queue.historyIds
    ArrowKeyPicking.selected: list.desk.selection.selectedId
    ArrowKeyPicking.onSelect: id => list.desk.selection.select(id)

    delegate: Item {
        id: cell
        required property string callId
        required property string name
        required property string stateText
        required property string stateColor
        required property bool isVideo
        required property bool isSpam
        required property string stampText
        required property string durationText
        required property var call

        readonly property bool selected: list.desk.selection.selectedId === cell.callId

        width: ListView.view.width
        implicitHeight: selectable.implicitHeight + 2
        Accessible.role: Accessible.ListItem
        Accessible.name: [ServerText.line(cell.name), cell.stateText, cell.isSpam ? Texts.t("callSpam") : "", cell.stampText,
                          cell.durationText].filter(part => part !== "").join(", ")
        Accessible.selected: cell.selected
        Accessible.onPressAction: list.desk.selection.select(cell.callId)

        SelectableRow {
            id: selectable
            objectName: "historyRow-" + cell.callId
            Accessible.ignored: true
            reduceMotion: list.reduceMotion
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: 1
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            selected: cell.selected
            onClicked: {
                list.forceActiveFocus()
                list.desk.selection.select(cell.callId)
            }
            contentItem: CallDeskHistoryRow {
                reduceMotion: list.reduceMotion
                name: cell.name
                stateText: cell.stateText
                stateColor: AppPalette[cell.stateColor]
                isVideo: cell.isVideo
                isSpam: cell.isSpam
                stampText: cell.stampText
                durationText: cell.durationText
                call: cell.call
            }
        }
    }
}
