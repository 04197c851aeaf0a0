import QtQuick
import Vantik.Shell
import Vantik.Contacts

// The contact's detail pane, built when the section is first shown.
ContactDetail {
    required property PageDetail host
    model: host.pages.contacts
    reduceMotion: host.reduceMotion
}
