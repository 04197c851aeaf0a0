import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// Every control of the design system on one of three pages, for screenshots in both
// directions and appearances. `mediaOrigin` serves the pictures.
AppWindow {
    id: gallery

    property int page: 0
    property string mediaOrigin
    property string language: "en"
    property bool dark: false
    readonly property alias content: loader.item

    width: 1280
    height: 980
    visible: true
    title: "Design system gallery"

    // What the application model does for the real windows.
    Binding {
        target: AppEnvironment
        property: "language"
        value: gallery.language
    }
    Binding {
        target: Typeface
        property: "persian"
        value: gallery.language === "fa"
    }
    Binding {
        target: AppPalette
        property: "appearance"
        value: gallery.dark ? AppPalette.Dark : AppPalette.Light
    }

    Loader {
        id: loader
        anchors.fill: parent
        anchors.margins: 20
        sourceComponent: [foundation, notices, people][gallery.page]
    }

    Component {
        id: foundation
        FoundationPage {}
    }
    Component {
        id: notices
        NoticesPage {}
    }
    Component {
        id: people
        PeoplePage {
            mediaOrigin: gallery.mediaOrigin
        }
    }
}
