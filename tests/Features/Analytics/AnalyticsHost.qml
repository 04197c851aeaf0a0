import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Analytics

// The analytics list column and report pane side by side, as the shell places them, over one
// page model.
AppWindow {
    id: host

    required property AnalyticsModel model
    property string language: "en"
    property bool dark: false
    property bool listShown: true
    readonly property alias detail: detail

    visible: true
    title: "Analytics views"

    // What the frame does for the real windows.
    Binding { target: AppEnvironment; property: "language"; value: host.language }
    Binding { target: Typeface; property: "persian"; value: host.language === "fa" }
    Binding { target: AppPalette; property: "appearance"; value: host.dark ? AppPalette.Dark : AppPalette.Light }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Loader {
            Layout.preferredWidth: 340
            Layout.fillHeight: true
            active: host.listShown
            sourceComponent: AnalyticsList {
                model: host.model
            }
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppPalette.line
        }
        AnalyticsDetail {
            id: detail
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: host.model
        }
    }
}
