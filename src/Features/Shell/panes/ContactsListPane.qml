import QtQuick
import Vantik.Shell
import Vantik.Contacts

// The contacts' list pane, built when the section is first shown.
ContactsList {
    required property PageList host
    model: host.pages.contacts
    reduceMotion: host.reduceMotion
}
