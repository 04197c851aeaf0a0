import QtQuick
import QtQuick.Window
import Vantik.Model
import Vantik.Shell
import Vantik.Inbox
import Vantik.Colleagues
import Vantik.Contacts
import Vantik.Visitors
import Vantik.CallCenter
import Vantik.Email
import Vantik.Analytics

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
        sourceComponent: ({
                "inbox": inbox,
                "colleagues": colleagues,
                "contacts": contacts,
                "visitors": visitors,
                "calls": calls,
                "email": email,
                "analytics": analytics
            })[pageList.page] ?? inbox
    }

    Component {
        id: inbox
        InboxList {
            inbox: pageList.pages.inbox
            route: pageList.route
            reduceMotion: pageList.reduceMotion
        }
    }
    Component {
        id: colleagues
        ColleaguesList {
            model: pageList.pages.colleagues
            preferences: pageList.app.preferences
            reduceMotion: pageList.reduceMotion
        }
    }
    Component {
        id: contacts
        ContactsList {
            model: pageList.pages.contacts
            reduceMotion: pageList.reduceMotion
        }
    }
    Component {
        id: visitors
        VisitorsList {
            model: pageList.pages.visitors
            reduceMotion: pageList.reduceMotion
        }
    }
    Component {
        id: calls
        CallCenterList {
            model: pageList.pages.callCenter
            reduceMotion: pageList.reduceMotion
        }
    }
    Component {
        id: email
        EmailList {
            model: pageList.pages.email
            preferences: pageList.app.preferences
            reduceMotion: pageList.reduceMotion
        }
    }
    Component {
        id: analytics
        AnalyticsList {
            model: pageList.pages.analytics
            reduceMotion: pageList.reduceMotion
        }
    }
}
