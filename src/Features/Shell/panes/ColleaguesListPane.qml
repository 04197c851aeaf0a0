import QtQuick
import Vantik.Shell
import Vantik.Colleagues

// The colleagues' list pane, built when the section is first shown.
ColleaguesList {
    required property PageList host
    model: host.pages.colleagues
    preferences: host.app.preferences
    reduceMotion: host.reduceMotion
}
