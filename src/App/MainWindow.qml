import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.Model
import Vantik.App

// The window "main": the menu bar with its commands and shortcuts above the root view.
// Closing it only hides it; the quit rules decide what follows.
AppWindow {
    id: window

    objectName: "main"
    title: AppEnvironment.text("appName", AppEnvironment.language)
    width: 1440
    height: 900
    // The root view's own minimum is 960 x 600; the menu bar comes on top.
    minimumWidth: 960
    minimumHeight: 600 + (menuBar ? menuBar.implicitHeight : 0)
    visible: true

    menuBar: AppMenuBar {
        commands: commands
    }

    Commands {
        id: commands
    }

    Loader {
        id: content
        objectName: "rootView"
        anchors.fill: parent
        // The shell's root view takes this place once it exists:
        //   source: "qrc:/qt/qml/Vantik/Shell/RootView.qml"
        source: "PlaceholderRoot.qml"
    }

    SwitchConfirmation {
        anchors.centerIn: parent
    }
}
