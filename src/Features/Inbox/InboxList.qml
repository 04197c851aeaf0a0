import QtQuick
import Vantik.DesignSystem
import Vantik.Model

// The list pane of this section until the section's own views are built: a plain notice that
// the section is not built yet.
Item {
    id: page
    objectName: "inboxList"

    // The inbox filter or the channel the list shows.
    required property route route
    required property PreferencesState preferences

    AppText {
        id: heading
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        text: page.preferences.text("tabInbox")
        size: 17
        weight: Font.Bold
        elide: Text.ElideRight
    }

    EmptyState {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        systemImage: "tray.full.fill"
        tint: AppPalette.brand
        title: page.preferences.text("sectionNotBuilt")
    }
}
