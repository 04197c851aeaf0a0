import QtQuick
import Vantik.Model
import Vantik.Shell
import Vantik.Inbox
import Vantik.Chat
import Vantik.Colleagues
import Vantik.Contacts
import Vantik.Visitors
import Vantik.CallCenter
import Vantik.Email
import Vantik.Analytics
import Vantik.Calls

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
        sourceComponent: ({
                "inbox": inbox,
                "colleagues": colleagues,
                "contacts": contacts,
                "visitors": visitors,
                "calls": calls,
                "email": email,
                "analytics": analytics
            })[pane.page] ?? inbox
    }

    // The running call, docked where its conversation or call-center call shows.
    Component {
        id: dockedCallPanel
        DockedCallPanel {
            coordinator: CallCoordinator
            reduceMotion: pane.reduceMotion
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
    Component {
        id: colleagues
        ColleagueThread {
            model: pane.pages.colleagues
            preferences: pane.app.preferences
            reduceMotion: pane.reduceMotion
        }
    }
    Component {
        id: contacts
        ContactDetail {
            model: pane.pages.contacts
            reduceMotion: pane.reduceMotion
        }
    }
    Component {
        id: visitors
        VisitorDetail {
            model: pane.pages.visitors
            reduceMotion: pane.reduceMotion
        }
    }
    Component {
        id: calls
        CallCenterDetail {
            model: pane.pages.callCenter
            coordinator: CallCoordinator
            dockedCall: dockedCallPanel
            reduceMotion: pane.reduceMotion
        }
    }
    Component {
        id: email
        EmailDetail {
            reduceMotion: pane.reduceMotion
            model: pane.pages.email
            preferences: pane.app.preferences
        }
    }
    Component {
        id: analytics
        AnalyticsDetail {
            reduceMotion: pane.reduceMotion
            model: pane.pages.analytics
        }
    }
}
