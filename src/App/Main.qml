import QtQuick
import Vantik.DesignSystem
import Vantik.Model
import Vantik.App

// The application's windows in one engine: the main window, the settings window and the
// updater's window, with the palette and the campaign service they share.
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
    readonly property SettingsWindow settingsWindow: SettingsWindow {}
    readonly property UpdateWindow updateWindow: UpdateWindow {}
}
