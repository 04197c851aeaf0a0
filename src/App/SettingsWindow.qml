import QtQuick
import Vantik.DesignSystem
import Vantik.App

// The settings window, opened from the menus, the status item or a "settings" page link.
AppWindow {
    objectName: "settings"
    title: Texts.t("tabSettings")
    width: 720
    height: 560
    minimumWidth: 600
    minimumHeight: 460
    visible: false

    Loader {
        objectName: "settingsView"
        anchors.fill: parent
        // The settings view (on its general pane) takes this place once it exists:
        //   source: "qrc:/qt/qml/Vantik/Settings/SettingsView.qml"
        source: "PlaceholderSettings.qml"
    }
}
