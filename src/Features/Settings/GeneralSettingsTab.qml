import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Settings

// The general pane: the interface language and the appearance, both applied at once, and
// the help and legal links the platform configuration gives.
SettingsForm {
    id: pane

    required property PreferencesState preferences
    required property PlatformState platform

    // Read again whenever the configuration brings other links.
    readonly property var helpItems: {
        platform.supportLink;
        platform.statusLink;
        platform.privacyLink;
        platform.termsLink;
        return SettingsRules.helpItems(platform);
    }

    objectName: "generalPane"
    paneHeight: SettingsRules.generalHeight(helpItems.length)

    SettingsSection {
        header: Texts.t("general")

        SettingPicker {
            objectName: "languagePicker"
            title: Texts.t("language")
            systemImage: "globe"
            // Each language by its own name, the same in every interface language.
            choices: [{ id: "fa", title: "فارسی" }, { id: "en", title: "English" }, { id: "tr", title: "Türkçe" }]
            selected: pane.preferences.language
            onPick: id => {
                if (id !== pane.preferences.language)
                    pane.preferences.setLanguageCode(id);
            }
        }
        SettingPicker {
            objectName: "appearancePicker"
            title: Texts.t("appearance")
            hint: Texts.t("appearanceHint")
            systemImage: "circle.lefthalf.filled"
            choices: [{ id: "system", title: Texts.t("appearanceSystem") },
                { id: "light", title: Texts.t("appearanceLight") },
                { id: "dark", title: Texts.t("appearanceDark") }]
            selected: pane.preferences.appearance
            onPick: id => pane.preferences.setAppearanceName(id)
        }
    }

    SettingsSection {
        objectName: "helpSection"
        visible: pane.helpItems.length > 0
        header: Texts.t("helpAndLegal")

        Repeater {
            model: pane.helpItems
            SettingLinkRow {
                required property var modelData
                objectName: "helpLink"
                title: Texts.t(modelData.titleKey)
                systemImage: modelData.systemImage
                toolTipText: modelData.url
                onClicked: SettingsRules.openLink(modelData.url)
            }
        }
    }
}
