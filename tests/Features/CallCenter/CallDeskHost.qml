import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The desk's list column and detail pane side by side, as the shell places them, over one
// desk model.
AppWindow {
    id: host

    required property CallCenterModel model
    property string language: "en"
    property bool dark: false
    // The shell's docked call panel; none in the plain host.
    property Component dockedCall: null
    // Escape presses that no pane took.
    property int escapesPassedOn: 0
    readonly property alias list: list
    readonly property alias detail: detail

    visible: true
    title: "Call desk views"

    // What the frame does for the real windows.
    Binding { target: AppEnvironment; property: "language"; value: host.language }
    Binding { target: Typeface; property: "persian"; value: host.language === "fa" }
    Binding { target: AppPalette; property: "appearance"; value: host.dark ? AppPalette.Dark : AppPalette.Light }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Keys.onEscapePressed: host.escapesPassedOn++
        CallCenterList {
            id: list
            Layout.preferredWidth: 340 // the shell's list column
            Layout.fillHeight: true
            model: host.model
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppPalette.line
        }
        CallCenterDetail {
            id: detail
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: host.model
            coordinator: CallCoordinator
            dockedCall: host.dockedCall
        }
    }
}
