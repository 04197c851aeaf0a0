import QtQuick
import Vantik.DesignSystem
import Vantik.Model
import Vantik.App

// The application's windows in one engine: the main window, and the settings and updater's
// windows, built when first shown (at launch only the main window is); the palette and the
// campaign service they share.
QtObject {
    id: root

    readonly property Binding appearance: Binding {
        target: AppPalette
        property: "appearance"
        value: AppFrame.dark ? AppPalette.Dark : AppPalette.Light
    }
    readonly property Binding campaigns: Binding {
        target: AppEnvironment
        property: "engagement"
        value: AppModel.engagement
    }

    readonly property MainWindow mainWindow: MainWindow {}
    // Once built, a window stays: closing only hides it. Their files are read only then, not
    // before the main window's first frame.
    property Window settingsWindow: null
    property Window updateWindow: null
    readonly property bool updatesWanted: AppModel.updates.attention
    onUpdatesWantedChanged: {
        if (updatesWanted)
            build("updates");
    }
    Component.onCompleted: {
        if (updatesWanted)
            build("updates");
    }

    // Builds the window of that object name if it is not there yet ("settings", "updates").
    function build(name: string) {
        if (name === "settings" && !settingsWindow)
            settingsWindow = made("SettingsWindow.qml");
        else if (name === "updates" && !updateWindow)
            updateWindow = made("UpdateWindow.qml");
    }
    function made(file: string): Window {
        const type = Qt.createComponent(Qt.resolvedUrl(file), Component.PreferSynchronous, root);
        const window = type.createObject(root);
        if (!window)
            console.warn(type.errorString());
        return window;
    }
}
