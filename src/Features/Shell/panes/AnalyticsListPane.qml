import QtQuick
import Vantik.Shell
import Vantik.Analytics

// The analytics' list pane, built when the section is first shown.
AnalyticsList {
    required property PageList host
    model: host.pages.analytics
    reduceMotion: host.reduceMotion
}
