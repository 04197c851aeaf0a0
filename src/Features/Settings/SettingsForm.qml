import QtQuick
// The Basic style by name: its types are known to the ahead-of-time compiler.
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem

// A settings pane: a grouped form at least `paneHeight` tall that grows with its sections, so
// that every control lies inside the window whatever the language wraps; it scrolls
// (vertically only) when the window is held lower than that.
//
//   SettingsForm { paneHeight: 290; SettingsSection { ... } }
Flickable {
    id: form

    property int paneHeight
    default property alias sections: column.data

    implicitHeight: Math.max(paneHeight, contentHeight)
    implicitWidth: 620
    contentWidth: width
    contentHeight: column.implicitHeight + 40
    clip: true
    flickableDirection: Flickable.VerticalFlick
    interactive: contentHeight > height
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        policy: form.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: form.width - 40
        spacing: 18
    }
}
