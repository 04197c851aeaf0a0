import QtQuick
import Vantik.DesignSystem
import Vantik.Model
import Vantik.App

// The settings window, opened from the menus, the status item or a "settings" page link. Its
// view is made anew at each opening, on the general pane; the pane shown sets the height.
AppWindow {
    id: window

    objectName: "settings"
    title: Texts.t("tabSettings")
    width: 620
    height: Math.max(200, loader.implicitHeight)
    minimumWidth: 620
    maximumWidth: 620
    minimumHeight: height
    maximumHeight: height
    visible: false

    Loader {
        id: loader
        objectName: "settingsLoader"
        anchors.fill: parent
        active: window.visible
        source: Qt.resolvedUrl("SettingsContent.qml")
    }
}
