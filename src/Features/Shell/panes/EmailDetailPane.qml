import QtQuick
import Vantik.Shell
import Vantik.Email

// The mail reader's pane, built when the section is first shown.
EmailDetail {
    required property PageDetail host
    model: host.pages.email
    preferences: host.app.preferences
    reduceMotion: host.reduceMotion
}
