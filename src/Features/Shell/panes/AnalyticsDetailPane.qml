import QtQuick
import Vantik.Shell
import Vantik.Analytics

// The analytics' detail pane, built when the section is first shown.
AnalyticsDetail {
    required property PageDetail host
    model: host.pages.analytics
    reduceMotion: host.reduceMotion
}
