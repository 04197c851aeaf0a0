import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// The call views as the frame and the shell place them: the call window's content, a docked
// panel in a conversation column (shown while the coordinator docks the call there and the
// column is on screen), and the sidebar's call bar.
AppWindow {
    id: host

    property string language: "en"
    property bool dark: false
    // "window", "docked" or "bar"
    property string mode: "window"
    property string conversationId: ""
    property string deskCallId: ""
    property bool columnShown: true
    readonly property bool dockedHere: host.deskCallId !== "" ? CallCoordinator.dockedDeskCallId === host.deskCallId
                                                              : host.conversationId !== ""
                                                                && CallCoordinator.dockedConversationId === host.conversationId

    visible: true
    title: "Call views"
    color: host.mode === "window" ? CallLook.background : AppPalette.appBackground

    Binding { target: AppEnvironment; property: "language"; value: host.language }
    Binding { target: Typeface; property: "persian"; value: host.language === "fa" }
    Binding { target: AppPalette; property: "appearance"; value: host.dark ? AppPalette.Dark : AppPalette.Light }

    Loader {
        objectName: "windowContent"
        anchors.fill: parent
        active: host.mode === "window"
        sourceComponent: CallView {
            coordinator: CallCoordinator
            call: CallCoordinator.call
            reduceMotion: true
        }
    }

    RowLayout {
        anchors.fill: parent
        visible: host.mode !== "window"
        spacing: 0
        Rectangle {
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            color: AppPalette.surface
            CallBar {
                coordinator: CallCoordinator
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: AppPalette.chatBackground
            Loader {
                objectName: "dockSlot"
                width: parent.width
                active: host.mode === "docked" && host.columnShown && host.dockedHere
                sourceComponent: DockedCallPanel {
                    coordinator: CallCoordinator
                    call: CallCoordinator.call
                }
            }
        }
    }
}
