import QtQuick
import Vantik.DesignSystem
import Vantik.Model

// The detail pane of this section until the section's own views are built: a plain notice that
// the section is not built yet.
Item {
    id: page
    objectName: "callCenterDetail"

    required property PreferencesState preferences

    EmptyState {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        systemImage: "phone"
        tint: AppPalette.danger
        title: page.preferences.text("navCallCenter")
        message: page.preferences.text("sectionNotBuiltBody")
    }
}
