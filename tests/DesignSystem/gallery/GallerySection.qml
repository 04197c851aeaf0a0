import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// A titled block of the gallery.
ColumnLayout {
    property string title
    default property alias content: body.data

    spacing: 8

    SectionLabel {
        text: parent.title
    }
    ColumnLayout {
        id: body
        Layout.fillWidth: true
        spacing: 8
    }
}
