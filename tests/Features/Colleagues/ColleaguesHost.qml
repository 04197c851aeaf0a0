import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Colleagues

// The colleague list and the thread pane side by side, as the shell places them, over one
// team-chat model. Either pane can be taken off screen.
AppWindow {
    id: host

    required property ColleaguesModel model
    required property PreferencesState preferences
    property string language: "en"
    property bool dark: false
    property bool listShown: true
    property bool threadShown: true
    readonly property var list: listLoader.item
    readonly property var threadPane: threadLoader.item

    visible: true
    title: "Team chat views"

    // What the frame does for the real windows.
    Binding { target: AppEnvironment; property: "language"; value: host.language }
    Binding { target: Typeface; property: "persian"; value: host.language === "fa" }
    Binding { target: AppPalette; property: "appearance"; value: host.dark ? AppPalette.Dark : AppPalette.Light }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.appBackground
    }
    RowLayout {
        anchors.fill: parent
        spacing: 0
        Loader {
            id: listLoader
            Layout.preferredWidth: 340
            Layout.fillHeight: true
            active: host.listShown
            sourceComponent: ColleaguesList {
                model: host.model
                preferences: host.preferences
            }
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppPalette.line
        }
        Loader {
            id: threadLoader
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: host.threadShown
            sourceComponent: ColleagueThread {
                model: host.model
                preferences: host.preferences
            }
        }
    }
}
