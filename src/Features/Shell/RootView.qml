import QtQuick
import QtQuick.Window
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The content of the main window: the shell, always present and built afresh only when the
// interface language changes; over it the splash while launching or the sign-in screen while
// signed out; over everything the maintenance overlay, with the content beneath disabled. It
// keeps the window's title and minimum size in step, and reports pointer movement as activity.
// This is the composition root of the window's content: the one place that reads the
// application model's singleton; every view below is handed the parts it uses.
//
//   AppWindow { objectName: "main"; RootView { anchors.fill: parent } }
Item {
    id: root
    objectName: "rootView"

    // The application model (AppModel); C++ helpers take it as their `app`.
    readonly property AppModel app: AppModel
    readonly property int phase: app.session.phase
    readonly property bool maintenance: app.platform.maintenance
    readonly property string language: app.preferences.language
    readonly property string windowTitle: app.workspace.isOpen && app.workspace.name !== "" ? app.workspace.name : Texts.t("appName")
    readonly property alias shell: shellLoader.item
    // The desktop's reduce-motion setting, from the application frame.
    property bool reduceMotion: false

    anchors.fill: parent

    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "title"
        value: root.windowTitle
    }
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "minimumWidth"
        value: 960
    }
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "minimumHeight"
        // The content's minimum; a window's menu bar comes on top of it.
        value: 600 + (root.Window.window.menuBar ? root.Window.window.menuBar.implicitHeight : 0)
    }

    // The shell's identity is the language: a new language builds a new shell.
    property string shellLanguage: language
    onLanguageChanged: {
        if (shellLanguage === language)
            return;
        shellLanguage = language;
        shellLoader.active = false;
        shellLoader.active = true;
    }

    Item {
        id: content
        objectName: "rootContent"
        anchors.fill: parent
        enabled: !root.maintenance

        Loader {
            id: shellLoader
            objectName: "shellLoader"
            anchors.fill: parent
            sourceComponent: ShellView {
                app: root.app
                reduceMotion: root.reduceMotion
            }
        }

        SplashView {
            id: splash
            session: root.app.session
            reduceMotion: root.reduceMotion
            anchors.fill: parent
            opacity: root.phase === SessionState.Launching ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                objectName: "splashFade"
                enabled: !root.reduceMotion
                NumberAnimation {
                    duration: 200
                }
            }
        }

        // The sign-in screen (and its modules) is read only when someone signs out or
        // nobody is signed in, not on a launch that opens a saved session.
        Loader {
            id: loginLoader
            objectName: "loginLoader"
            anchors.fill: parent
            readonly property bool wanted: root.phase === SessionState.SignedOut
            function show() {
                if (wanted)
                    setSource(Qt.resolvedUrl("panes/SignInPane.qml"), { host: root });
                else
                    source = "";
            }
            onWantedChanged: show()
            Component.onCompleted: show()
        }
    }

    // Read only when the backend reports maintenance.
    Loader {
        id: overlay
        objectName: "maintenanceLoader"
        anchors.fill: parent
        function show() {
            if (root.maintenance)
                setSource(Qt.resolvedUrl("MaintenanceOverlay.qml"), { platform: root.app.platform, reduceMotion: root.reduceMotion });
            else
                source = "";
        }
        Component.onCompleted: show()
        Connections {
            target: root
            function onMaintenanceChanged() { overlay.show(); }
        }
        Binding {
            target: overlay.item
            when: overlay.item !== null
            property: "reduceMotion"
            value: root.reduceMotion
        }
    }

    HoverHandler {
        onPointChanged: ShellActions.interacted(root.app.live.presence)
    }
}
