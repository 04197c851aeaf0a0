import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.Model
import Vantik.App
import Vantik.Shell

// The window "main": the menu bar with its commands and shortcuts above the root view.
// Closing it only hides it; the quit rules decide what follows.
AppWindow {
    id: window

    objectName: "main"
    title: Texts.t("appName")
    width: 1440
    height: 900
    visible: true

    menuBar: AppMenuBar {
        commands: commands
    }

    Commands {
        id: commands
    }

    // Sign-in, the shell and the maintenance overlay; it keeps the title and the minimum size.
    RootView {
        reduceMotion: AppFrame.reduceMotion
    }

    // Asked only while a call runs; made at the first question, then kept.
    Loader {
        id: switchConfirmation
        anchors.fill: parent
        active: AppFrame.confirmingSwitch
        source: Qt.resolvedUrl("SwitchConfirmation.qml")
        // Once made it stays: the binding goes.
        onLoaded: active = true
    }
}
