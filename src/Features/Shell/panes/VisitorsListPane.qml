import QtQuick
import Vantik.Shell
import Vantik.Visitors

// The visitors' list pane, built when the section is first shown.
VisitorsList {
    required property PageList host
    model: host.pages.visitors
    reduceMotion: host.reduceMotion
}
