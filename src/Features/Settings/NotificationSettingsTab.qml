import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Settings

// The notification pane: desktop notifications and their sound, and a warning above them
// while the system refuses notifications the user wants.
SettingsForm {
    id: pane

    required property PreferencesState preferences
    required property PlatformState platform
    required property DesktopSettings desktop

    readonly property bool allowed: platform.notificationsAllowed

    objectName: "notificationsPane"
    paneHeight: SettingsRules.notificationsHeight(preferences.notificationsBlocked)

    Banner {
        objectName: "blockedBanner"
        Layout.fillWidth: true
        visible: pane.preferences.notificationsBlocked
        severity: Severity.Warning
        title: Texts.t("windowsNotificationsOff")
        message: Texts.t("windowsNotificationsOffBody")
        actionTitle: SettingsRules.canOpenSystemSettings() ? Texts.t("openWindowsSettings") : ""
        action: SettingsRules.canOpenSystemSettings() ? () => SettingsRules.openSystemSettings() : null
    }

    SettingsSection {
        header: Texts.t("notifications")

        SettingSwitch {
            objectName: "notificationsSwitch"
            title: Texts.t("desktopNotifications")
            hint: Texts.t(pane.allowed ? "desktopNotificationsHint" : "notificationsOffByPlatform")
            systemImage: pane.allowed ? "bell.badge" : "bell.slash"
            allowed: pane.allowed
            checked: pane.allowed && pane.preferences.notifications
            onToggled: on => pane.desktop.setNotifications(on)
        }
        SettingSwitch {
            objectName: "soundSwitch"
            title: Texts.t("notificationSoundLocal")
            systemImage: "speaker.wave.2"
            allowed: pane.allowed
            checked: pane.preferences.notificationSound
            onToggled: on => pane.preferences.notificationSound = on
        }
        SettingLinkRow {
            objectName: "systemSettingsRow"
            visible: pane.allowed && SettingsRules.canOpenSystemSettings()
            title: Texts.t("openWindowsSettings")
            hint: Texts.t("notificationsServerFooter")
            systemImage: "gear"
            onClicked: SettingsRules.openSystemSettings()
        }
    }
}
