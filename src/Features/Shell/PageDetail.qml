import QtQuick
import Vantik.Model
import Vantik.Shell
import Vantik.Inbox
import Vantik.Chat

// The detail pane of the section the route names, given that section's model from the session's
// feature models. Both inbox routes share one conversation pane.
Item {
    id: pane

    // The application model (AppModel), from the shell's root view.
    required property AppModel app

    required property route route
    required property Pages pages
    property bool reduceMotion: false
    readonly property string page: ShellRoutes.page(route)
    readonly property alias view: loader.item

    Loader {
        id: loader
        anchors.fill: parent
        // The session's models go before its panes while a session is rebuilt.
        active: !!pane.pages
    }
    // The conversation pane is built with this pane; another section's pane (and the modules it
    // imports) is read when that section is first shown, not at launch.
    function show() {
        const file = ShellRoutes.paneFile(pane.page, "Detail");
        if (file === "")
            loader.sourceComponent = inbox;
        else
            loader.setSource(Qt.resolvedUrl(file), { host: pane });
    }
    onPageChanged: show()
    Component.onCompleted: show()

    // The running call, docked where its conversation or call-center call shows. The call
    // views (and the multimedia module they import) are read with the first docked call.
    readonly property Component dockedCall: dockedCallPanel
    Component {
        id: dockedCallPanel
        Item {
            id: slot
            objectName: "dockedCallHolder"
            property LiveCall call: null
            implicitWidth: panel.implicitWidth
            implicitHeight: panel.implicitHeight
            Loader {
                id: panel
                width: parent.width
                Component.onCompleted: setSource(Qt.resolvedUrl("panes/DockedCallPane.qml"), { host: pane, slot: slot })
            }
        }
    }
    Component {
        id: inbox
        ChatView {
            inbox: pane.pages.inbox
            preferences: AppModel.preferences
            navigation: AppModel.navigation
            dockedCall: dockedCallPanel
            reduceMotion: pane.reduceMotion
        }
    }
}
