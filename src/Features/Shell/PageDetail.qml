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

// The detail pane of the section the route names, given that section's model from the session's
// feature models. Both inbox routes share one conversation pane.
Item {
    id: pane

    // The application model (AppModel), from the shell's root view.
    required property QtObject app

    required property route route
    required property Pages pages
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

    Component {
        id: inbox
        ChatView {
            inbox: pane.pages.inbox
            preferences: AppModel.preferences
            navigation: AppModel.navigation
        }
    }
    Component {
        id: colleagues
        ColleagueThread {
            preferences: pane.app.preferences
        }
    }
    Component {
        id: contacts
        ContactDetail {
            model: pane.pages.contacts
        }
    }
    Component {
        id: visitors
        VisitorDetail {
            preferences: pane.app.preferences
        }
    }
    Component {
        id: calls
        CallCenterDetail {
            preferences: pane.app.preferences
        }
    }
    Component {
        id: email
        EmailDetail {
            model: pane.pages.email
            preferences: pane.app.preferences
        }
    }
    Component {
        id: analytics
        AnalyticsDetail {
            model: pane.pages.analytics
        }
    }
}
