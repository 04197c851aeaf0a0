import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The list column of the call desk: the masthead with the service, the refresh button (Ctrl+R
// while the column is on screen), the agent's availability and the live-desk/history switch;
// six counters; the list controls; the queue or the history with its empty state over it.
// Showing the column counts it as one of the desk's panes.
Item {
    id: page
    objectName: "callCenterList"

    required property CallCenterModel model
    // The setting that asks for less motion, handed to the queue and the history.
    property bool reduceMotion: false

    Component.onCompleted: model.activate()
    Component.onDestruction: if (model)
        model.deactivate()

    Accessible.role: Accessible.Pane
    Accessible.name: Texts.t("navCallCenter")

    Shortcut {
        sequence: "Ctrl+R"
        enabled: page.visible
        context: Qt.WindowShortcut
        onActivated: page.model.refresh()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CallDeskMasthead {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            model: page.model
        }
        CallDeskStats {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            model: page.model
        }
        CallDeskListControls {
            Layout.fillWidth: true
            Layout.topMargin: 10
            model: page.model
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.line
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                anchors.fill: parent
                sourceComponent: page.model.queue.showHistory ? historyList : queueList
            }
            Component {
                id: queueList
                CallDeskQueueList {
                    desk: page.model
                    reduceMotion: page.reduceMotion
                }
            }
            Component {
                id: historyList
                CallDeskHistoryList {
                    desk: page.model
                    reduceMotion: page.reduceMotion
                }
            }

            // The empty and loading states over the list.
            readonly property bool history: page.model.queue.showHistory
            readonly property bool rowsShown: history ? page.model.queue.history.count > 0
                                                      : page.model.queue.rows.count > 0
            BusyWheel {
                objectName: "historySpinner"
                reduceMotion: page.reduceMotion
                anchors.centerIn: parent
                width: 28
                height: 28
                running: visible
                visible: parent.history && !parent.rowsShown
                         && (page.model.queue.historyLoading || !page.model.queue.historyLoaded)
                Accessible.name: Texts.t("ccHistory")
            }
            EmptyState {
                objectName: "listEmpty"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: !parent.rowsShown && !(parent.history && (page.model.queue.historyLoading
                                                                  || !page.model.queue.historyLoaded))
                systemImage: parent.history ? "phone" : page.model.queue.waitingCount > 0
                                              ? "line.3.horizontal.decrease.circle" : "phone"
                title: parent.history ? Texts.t("ccNoHistory") : page.model.queue.waitingCount > 0
                                        ? Texts.t("ccNoMatches") : Texts.t("ccNoCalls")
                message: !parent.history && page.model.queue.waitingCount === 0 ? Texts.t("ccNoCallsHint") : undefined
                tint: AppPalette.brand
            }
        }
    }
}
