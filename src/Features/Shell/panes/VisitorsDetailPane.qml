import QtQuick
import Vantik.Shell
import Vantik.Visitors

// The visitor's detail pane, built when the section is first shown.
VisitorDetail {
    required property PageDetail host
    model: host.pages.visitors
    reduceMotion: host.reduceMotion
}
