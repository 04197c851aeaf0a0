import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// A titled section of the selected call: the caption over a panel that holds the content.
ColumnLayout {
    id: section

    property string title
    default property alias content: body.data

    spacing: 8

    SectionLabel {
        text: section.title
        Accessible.role: Accessible.Heading
        Accessible.name: section.title
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 28
        Panel {
            anchors.fill: parent
            radius: 12
        }
        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 10
        }
    }
}
