import QtQuick
import Vantik.Shell
import Vantik.Colleagues

// The colleague thread, built when the section is first shown.
ColleagueThread {
    required property PageDetail host
    model: host.pages.colleagues
    preferences: host.app.preferences
    reduceMotion: host.reduceMotion
}
