import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Contacts

// The contacts column and profile pane side by side, as the shell places them, over one page
// model.
AppWindow {
    id: host

    required property ContactsModel model
    property string language: "en"
    property bool dark: false
    property bool panesShown: true

    visible: true
    title: "Contacts views"

    // What the frame does for the real windows.
    Binding { target: AppEnvironment; property: "language"; value: host.language }
    Binding { target: Typeface; property: "persian"; value: host.language === "fa" }
    Binding { target: AppPalette; property: "appearance"; value: host.dark ? AppPalette.Dark : AppPalette.Light }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: host.panesShown
        Loader {
            Layout.preferredWidth: 320
            Layout.fillHeight: true
            active: host.panesShown
            sourceComponent: ContactsList {
                model: host.model
            }
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppPalette.line
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: host.panesShown
            sourceComponent: ContactDetail {
                model: host.model
            }
        }
    }
}
