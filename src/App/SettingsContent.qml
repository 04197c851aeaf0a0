import QtQuick
import Vantik.Model
import Vantik.Settings
import Vantik.App

// The settings window's view; loaded by its address when the window is shown, so that the
// settings module's types are not read at launch.
SettingsView {
    id: content
    preferences: AppModel.preferences
    session: AppModel.session
    platform: AppModel.platform
    updates: AppModel.updates
    settings: AppFrame.settingsFor(content)
    reduceMotion: AppFrame.reduceMotion
}
