import QtQuick
// The Basic style by name: its types are known to the ahead-of-time compiler.
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem

// A settings pane: a grouped form of fixed height `paneHeight` that scrolls (vertically only)
// when its sections are taller than that.
//
//   SettingsForm { paneHeight: 290; SettingsSection { ... } }
Flickable {
    id: form

    property int paneHeight
    default property alias sections: column.data

    implicitHeight: paneHeight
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
