import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The mailbox column and the thread pane side by side, as the shell places them, over one
// model.
AppWindow {
    id: host

    required property EmailModel model
    property string language: "en"
    property bool dark: false
    readonly property alias detail: detail

    visible: true
    title: "E-mail views"

    // What the frame does for the real windows.
    Binding { target: AppEnvironment; property: "language"; value: host.language }
    Binding { target: Typeface; property: "persian"; value: host.language === "fa" }
    Binding { target: AppPalette; property: "appearance"; value: host.dark ? AppPalette.Dark : AppPalette.Light }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        EmailList {
            Layout.preferredWidth: 340
            Layout.fillHeight: true
            model: host.model
        }
        Rectangle {
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppPalette.line
        }
        EmailDetail {
            id: detail
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: host.model
        }
    }
}
