import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The detail column of the call desk: the desk's notice, the running desk call docked while
// it belongs to the selected call, and the selected call (or an empty state). Showing the
// column counts it as one of the desk's panes.
//
// The call window's docked panel fills the `dockedCall` seam (a component taking `call`).
Item {
    id: pane
    objectName: "callCenterDetail"

    required property CallCenterModel model
    required property CallCoordinator coordinator
    property Component dockedCall: null
    // The docked call's slot opens at once while the desktop asks for less motion.
    property bool reduceMotion: false
    readonly property bool dockedHere: pane.model.selection.selectedId !== ""
                                       && pane.coordinator.dockedDeskCallId === pane.model.selection.selectedId
    readonly property bool callShown: model.selection.selectedId !== "" && model.selection.shownCall !== null
                                      && model.selection.shownCall !== undefined

    Component.onCompleted: model.activate()
    Component.onDestruction: if (model)
        model.deactivate()

    Accessible.role: Accessible.Pane
    Accessible.name: callShown ? model.selection.shownName : Texts.t("ccNoCallSelected")

    Rectangle {
        anchors.fill: parent
        color: AppPalette.chatBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Banner {
            objectName: "deskNotice"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 8
            visible: pane.model.notice.shown
            severity: pane.model.notice.severity
            title: pane.model.notice.title
            message: pane.model.notice.message
            actionTitle: pane.model.notice.action === "addNote" ? Texts.t("ccAddNote") : undefined
            action: pane.model.notice.action === "addNote" ? () => pane.model.takeNoticeAction() : null
            closeAction: () => pane.model.clearNotice()
        }

        Item {
            objectName: "dockedCallSlot"
            Layout.fillWidth: true
            Layout.preferredHeight: callLoader.item ? callLoader.item.implicitHeight : 0
            clip: true
            Behavior on Layout.preferredHeight {
                objectName: "callSlotGrow"
                enabled: !pane.reduceMotion
                NumberAnimation { duration: 320; easing.type: Easing.OutCubic }
            }
            Loader {
                id: callLoader
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 760)
                active: pane.dockedHere && pane.dockedCall !== null
                sourceComponent: pane.dockedCall
                onLoaded: if (item.hasOwnProperty("call")) item.call = Qt.binding(() => pane.coordinator.call)
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // A new selection builds a fresh view: its scroll and focus start anew.
            Repeater {
                model: pane.callShown ? [pane.model.selection.selectedId] : []
                CallDeskCallView {
                    reduceMotion: pane.reduceMotion
                    required property string modelData
                    objectName: "callView"
                    width: parent ? parent.width : 0
                    height: parent ? parent.height : 0
                    model: pane.model
                }
            }

            EmptyState {
                objectName: "noCallSelected"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: !pane.callShown
                systemImage: "person.crop.circle"
                title: Texts.t("ccNoCallSelected")
                message: Texts.t("ccNoCallSelectedHint")
                tint: AppPalette.brand
            }
        }
    }
}
