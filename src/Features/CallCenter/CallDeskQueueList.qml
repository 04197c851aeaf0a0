import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The waiting calls, ranked: one row per visible queue entry, the selected one highlighted.
// A click or the arrow keys select; the right-click menu accepts or rejects a row (selecting
// it first). Arrivals, departures and re-ranking slide, except while the desktop asks for less
// motion; a scroll request of the desk brings its row into view.
ListView {
    id: list
    objectName: "queueList"

    required property CallCenterModel desk
    property bool reduceMotion: false

    clip: true
    model: list.desk.queue.rows
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    keyNavigationEnabled: false
    reuseItems: true
    currentIndex: -1
    topMargin: 6
    bottomMargin: 6
    ScrollBar.vertical: ScrollBar {}
    Accessible.role: Accessible.List
    Accessible.name: Texts.t("ccQueue")

    ArrowKeyPicking.ids: list.desk.queue.ids
    ArrowKeyPicking.selected: list.desk.selection.selectedId
    ArrowKeyPicking.onSelect: id => list.desk.selection.select(id)

    Connections {
        target: list.desk.selection
        function onScrollRequestChanged() {
            const at = list.desk.queue.ids.indexOf(list.desk.selection.scrollRequest)
            if (at >= 0)
                list.positionViewAtIndex(at, ListView.Contain)
        }
    }

    // One menu for every row: it acts on the row it was opened on.
    DeskMenu {
        id: rowMenu
        property string callId
        DeskMenuItem {
            objectName: "acceptRow"
            text: Texts.t("ccAcceptNow")
            symbol: "phone.fill"
            onTriggered: list.desk.actions.acceptRow(rowMenu.callId)
        }
        DeskMenuItem {
            objectName: "rejectRow"
            text: Texts.t("ccReject")
            symbol: "phone.down.fill"
            destructive: true
            onTriggered: list.desk.actions.rejectRow(rowMenu.callId)
        }
    }

    move: Transition {
        enabled: !list.reduceMotion
        NumberAnimation { properties: "y"; duration: 200; easing.type: Easing.OutCubic }
    }
    displaced: Transition {
        enabled: !list.reduceMotion
        NumberAnimation { properties: "y"; duration: 200; easing.type: Easing.OutCubic }
    }
    add: Transition {
        enabled: !list.reduceMotion
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
    }

    delegate: Item {
        id: cell
        required property string callSessionId
        required property int rank
        required property string name
        required property string detail
        required property bool isVideo
        required property var priority
        required property string waitText
        required property string waitLevel
        required property var call

        readonly property bool selected: list.desk.selection.selectedId === cell.callSessionId

        width: ListView.view.width
        implicitHeight: selectable.implicitHeight + 2
        Accessible.role: Accessible.ListItem
        Accessible.name: [ServerText.line(cell.name), Texts.t(cell.isVideo ? "ccVideo" : "ccVoice"), cell.waitText, ServerText.line(cell.detail)]
                         .filter(part => part !== "").join(", ")
        Accessible.selected: cell.selected
        Accessible.onPressAction: list.desk.selection.select(cell.callSessionId)

        SelectableRow {
            id: selectable
            objectName: "queueRow-" + cell.callSessionId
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
                list.desk.selection.select(cell.callSessionId)
            }
            contentItem: CallDeskQueueRow {
                reduceMotion: list.reduceMotion
                name: cell.name
                detail: cell.detail
                rank: cell.rank
                priority: cell.priority
                isVideo: cell.isVideo
                waitText: cell.waitText
                waitLevel: cell.waitLevel
                call: cell.call
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: {
                    rowMenu.callId = cell.callSessionId
                    rowMenu.popup()
                }
            }
        }
    }
}
