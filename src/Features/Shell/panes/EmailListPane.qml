import QtQuick
import Vantik.Shell
import Vantik.Email

// The mailbox column, built when the section is first shown.
EmailList {
    required property PageList host
    model: host.pages.email
    preferences: host.app.preferences
    reduceMotion: host.reduceMotion
}
