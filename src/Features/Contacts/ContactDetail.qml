import QtQuick
import Vantik.DesignSystem
import Vantik.Model

// The detail pane of this section until the section's own views are built: a plain notice that
// the section is not built yet.
Item {
    id: page
    objectName: "contactDetail"

    required property PreferencesState preferences

    EmptyState {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        systemImage: "person.crop.rectangle"
        tint: AppPalette.brand
        title: page.preferences.text("tabContacts")
        message: page.preferences.text("sectionNotBuiltBody")
    }
}
