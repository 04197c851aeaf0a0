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
    readonly property Instantiator settings: Instantiator {
        active: false
        delegate: active ? root.windowType("SettingsWindow.qml") : null
    }
    readonly property Instantiator updates: Instantiator {
        property bool built: false
        active: built || AppModel.updates.attention
        onObjectAdded: built = true
        delegate: active ? root.windowType("UpdateWindow.qml") : null
    }

    // One component per window file, kept by this object.
    property var windowTypes: ({})
    function windowType(file: string): Component {
        if (!windowTypes[file])
            windowTypes[file] = Qt.createComponent(Qt.resolvedUrl(file), Component.PreferSynchronous, root);
        return windowTypes[file];
    }

    // Builds the window of that object name if it is not there yet ("settings", "updates").
    function build(name: string) {
        if (name === "settings")
            settings.active = true
        else if (name === "updates")
            updates.built = true
    }
}
