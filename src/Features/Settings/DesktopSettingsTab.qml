import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Settings

// The desktop pane: start at login (the autostart entry, read again whenever the pane shows),
// close to the tray and the tray icon. A switch the platform configuration turns off shows off
// and cannot be changed; on a desktop without a tray, close to the tray says it has no effect.
SettingsForm {
    id: pane

    required property PreferencesState preferences
    required property PlatformState platform
    required property DesktopSettings desktop

    objectName: "desktopPane"
    paneHeight: SettingsRules.desktopHeight()
    Component.onCompleted: desktop.refreshLoginItem()
    onVisibleChanged: if (visible)
        desktop.refreshLoginItem()

    SettingsSection {
        header: Texts.t("desktop")

        SettingSwitch {
            objectName: "loginSwitch"
            title: Texts.t("startWithWindows")
            hint: Texts.t(pane.platform.launchAtLoginAllowed ? "startWithWindowsHint" : "turnedOffByPlatform")
            systemImage: "power"
            allowed: pane.platform.launchAtLoginAllowed
            checked: pane.platform.launchAtLoginAllowed && pane.desktop.openAtLogin
            onToggled: on => pane.desktop.setStartAtLogin(on)
        }
        SettingSwitch {
            objectName: "closeSwitch"
            title: Texts.t("closeToTray")
            hint: Texts.t(!pane.platform.menuBarExtraAllowed ? "closeToTrayOffByPlatform"
                          : pane.desktop.trayHostPresent ? "closeToTrayHint" : "closeToTrayNoHost")
            systemImage: "menubar.arrow.up.rectangle"
            allowed: pane.platform.menuBarExtraAllowed
            checked: pane.preferences.closesToTray
            onToggled: on => pane.preferences.closeToMenuBar = on
        }
        SettingSwitch {
            objectName: "trayIconSwitch"
            title: Texts.t("menuBarItem")
            hint: Texts.t(pane.platform.menuBarExtraAllowed ? "menuBarItemHint" : "turnedOffByPlatform")
            systemImage: "menubar.rectangle"
            allowed: pane.platform.menuBarExtraAllowed
            checked: pane.platform.menuBarExtraAllowed && pane.preferences.menuBarItem
            onToggled: on => pane.preferences.menuBarItem = on
        }
    }
}
