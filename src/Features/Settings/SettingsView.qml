import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Settings

// The settings window's content: a row of tabs over the selected pane. The account tab is
// there while signed in, the storage tab while the platform configuration enables it; when
// the selected one goes, the general pane shows. 620 wide; the pane sets the height.
Item {
    id: view

    required property PreferencesState preferences
    // The busy wheels stand still while the desktop asks for less motion.
    property bool reduceMotion: false
    required property SessionState session
    required property PlatformState platform
    required property UpdateService updates
    required property SettingsModel settings
    property string pane: "general"

    readonly property var panes: SettingsRules.panes(session.signedIn, platform.storageSettings)

    objectName: "settingsView"
    implicitWidth: 620
    implicitHeight: tabs.height + content.implicitHeight

    function select(p) {
        if (panes.indexOf(p) >= 0)
            pane = p;
    }
    function step(delta) {
        const i = panes.indexOf(pane);
        select(panes[(i + delta + panes.length) % panes.length]);
    }

    // On change only: opening the window never moves the selection.
    Connections {
        target: view.session
        function onPhaseChanged() {
            view.pane = SettingsRules.fallback(view.pane, view.session.signedIn, view.platform.storageSettings);
        }
    }
    Connections {
        target: view.platform
        function onConfigChanged() {
            view.pane = SettingsRules.fallback(view.pane, view.session.signedIn, view.platform.storageSettings);
        }
    }

    Shortcut {
        sequences: [StandardKey.NextChild]
        onActivated: view.step(1)
    }
    Shortcut {
        sequences: [StandardKey.PreviousChild]
        onActivated: view.step(-1)
    }

    Rectangle {
        id: tabs
        width: parent.width
        height: 64
        color: AppPalette.surface2
        Accessible.role: Accessible.PageTabList

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppPalette.line
        }

        Row {
            anchors.centerIn: parent
            spacing: 4

            Repeater {
                model: view.panes
                T.AbstractButton {
                    id: tab
                    required property string modelData
                    readonly property bool current: view.pane === modelData
                    objectName: "tab-" + modelData
                    Accessible.role: Accessible.PageTab
                    Accessible.name: Texts.t(SettingsRules.titleKey(modelData))
                    Accessible.selected: current
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    implicitWidth: Math.max(74, tabColumn.implicitWidth + 16)
                    implicitHeight: 54
                    onClicked: view.pane = modelData
                    Keys.onLeftPressed: view.step(view.LayoutMirroring.enabled ? 1 : -1)
                    Keys.onRightPressed: view.step(view.LayoutMirroring.enabled ? -1 : 1)

                    background: Rectangle {
                        radius: 8
                        color: tab.current ? AppPalette.selected : tab.hovered ? AppPalette.hover : "transparent"
                        border.width: tab.visualFocus ? 2 : 0
                        border.color: AppPalette.brand
                    }
                    contentItem: Item {
                        ColumnLayout {
                            id: tabColumn
                            anchors.centerIn: parent
                            spacing: 3
                            Symbol {
                                Layout.alignment: Qt.AlignHCenter
                                name: SettingsRules.symbol(tab.modelData)
                                size: 18
                                color: tab.current ? AppPalette.brand : AppPalette.text2
                            }
                            AppText {
                                Layout.alignment: Qt.AlignHCenter
                                text: Texts.t(SettingsRules.titleKey(tab.modelData))
                                size: 11.5
                                weight: tab.current ? Font.DemiBold : Font.Normal
                                color: tab.current ? AppPalette.brand : AppPalette.text2
                            }
                        }
                    }
                }
            }
        }
    }

    Loader {
        id: content
        objectName: "paneLoader"
        anchors.top: tabs.bottom
        width: parent.width
        height: implicitHeight
        sourceComponent: {
            switch (view.pane) {
            case "account":
                return accountPane;
            case "notifications":
                return notificationsPane;
            case "desktop":
                return desktopPane;
            case "updates":
                return updatesPane;
            case "storage":
                return storagePane;
            default:
                return generalPane;
            }
        }
    }

    Component {
        id: notificationsPane
        NotificationSettingsTab {
            preferences: view.preferences
            platform: view.platform
            desktop: view.settings.desktop
        }
    }
    Component {
        id: desktopPane
        DesktopSettingsTab {
            preferences: view.preferences
            platform: view.platform
            desktop: view.settings.desktop
        }
    }
    Component {
        id: updatesPane
        UpdateSettingsTab {
            preferences: view.preferences
            updates: view.updates
        }
    }
    Component {
        id: accountPane
        AccountSettingsTab {
            reduceMotion: view.reduceMotion
            account: view.settings.account
        }
    }
    Component {
        id: storagePane
        StorageSettingsTab {
            reduceMotion: view.reduceMotion
            storage: view.settings.storage
        }
    }
    Component {
        id: generalPane
        GeneralSettingsTab {
            preferences: view.preferences
            platform: view.platform
        }
    }
}
