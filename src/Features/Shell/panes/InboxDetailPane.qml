import QtQuick
import Vantik.Model
import Vantik.Shell
import Vantik.Chat

// The conversation pane of both inbox routes. Its views (and the modules they import) are read
// beside the launch's first inbox rows, not before them.
ChatView {
    required property PageDetail host
    inbox: host.pages.inbox
    preferences: host.app.preferences
    navigation: host.app.navigation
    dockedCall: host.dockedCall
    reduceMotion: host.reduceMotion
}
