import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Settings

// The update pane: the version and, where an updater runs, the check for updates; a notice
// under it while the running version must be replaced.
SettingsForm {
    id: pane

    required property PreferencesState preferences
    required property UpdateService updates

    readonly property bool available: updates.status !== UpdateService.Unavailable
    readonly property bool required_: updates.requirement !== UpdateService.None

    objectName: "updatesPane"
    paneHeight: SettingsRules.updatesHeight(required_)

    SettingsSection {
        header: Texts.t("updates")

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            SettingLabel {
                objectName: "versionLabel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: Texts.t("version") + " " + SettingsRules.version(pane.preferences.language)
                hint: pane.available ? "" : Texts.t("updatesUnavailable")
                systemImage: "shippingbox"
            }
            GlassButton {
                objectName: "checkButton"
                visible: pane.available
                Layout.minimumWidth: 110
                text: Texts.t("checkForUpdates")
                Accessible.name: text
                onClicked: pane.updates.checkForUpdates()
            }
        }
        Banner {
            objectName: "requiredBanner"
            Layout.fillWidth: true
            visible: pane.required_
            severity: Severity.Warning
            title: Texts.t(pane.updates.requirement === UpdateService.Blocked ? "updateBlockedTitle" : "updateRequiredTitle")
            message: Texts.t(pane.updates.requirement === UpdateService.Blocked ? "updateBlockedBody" : "updateRequiredBody")
        }
    }
}
