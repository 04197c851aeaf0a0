import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Visitors

// The visitors list column and detail column side by side, as the shell places them, over one
// page model.
AppWindow {
    id: host

    required property VisitorsModel model
    property string language: "en"
    property bool dark: false
    readonly property alias detail: detail
    readonly property alias list: list

    visible: true
    title: "Visitors views"

    Binding { target: AppEnvironment; property: "language"; value: host.language }
    Binding { target: Typeface; property: "persian"; value: host.language === "fa" }
    Binding { target: AppPalette; property: "appearance"; value: host.dark ? AppPalette.Dark : AppPalette.Light }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        VisitorsList {
            id: list
            Layout.preferredWidth: 340
            Layout.fillHeight: true
            model: host.model
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppPalette.line
        }
        VisitorDetail {
            id: detail
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: host.model
        }
    }
}
