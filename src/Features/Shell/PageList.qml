import QtQuick
import QtQuick.Window
import Vantik.Model
import Vantik.Shell
import Vantik.Inbox

// The list pane of the section the route names, given that section's model from the session's
// feature models. Both inbox routes share the inbox list; only its route differs.
Item {
    id: pageList

    // The application model (AppModel), from the shell's root view.
    required property AppModel app

    required property route route
    required property Pages pages
    readonly property string page: ShellRoutes.page(route)
    readonly property alias view: loader.item
    // The setting that asks for less motion, handed to the sections that move.
    property bool reduceMotion: false

    // A section that comes on screen while nothing has the keyboard (a section shortcut, or
    // the focused control went with the last section) takes it at its search field or list.
    function focusSection() {
        if (loader.item && SectionFocus.adrift(pageList.Window.window))
            SectionFocus.enter(loader.item)
    }
    onRouteChanged: Qt.callLater(pageList.focusSection)

    Loader {
        id: loader
        anchors.fill: parent
        // The session's models go before its panes while a session is rebuilt.
        active: !!pageList.pages
        onLoaded: Qt.callLater(pageList.focusSection)
    }
    // The inbox's list is built with this pane; another section's pane (and the modules it
    // imports) is read when that section is first shown, not at launch.
    function show() {
        const file = ShellRoutes.paneFile(pageList.page, "List");
        if (file === "")
            loader.sourceComponent = inbox;
        else
            loader.setSource(Qt.resolvedUrl(file), { host: pageList });
    }
    onPageChanged: show()
    Component.onCompleted: show()

    Component {
        id: inbox
        InboxList {
            inbox: pageList.pages.inbox
            route: pageList.route
            reduceMotion: pageList.reduceMotion
        }
    }
}
