import QtQuick
import Vantik.Model
import Vantik.Shell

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
        // The first pane, the inbox's at launch, is read and built beside the list's first rows
        // instead of before them; a section shown later is there at once.
        asynchronous: !pane.built
        onLoaded: pane.built = true
    }
    property bool built: false
    // A section's pane (and the modules it imports) is read when that section is first shown.
    function show() {
        loader.setSource(Qt.resolvedUrl(ShellRoutes.paneFile(pane.page, "Detail")), { host: pane });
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
}
