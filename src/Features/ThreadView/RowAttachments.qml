import QtQuick
import QtQuick.Layouts
import Vantik.ThreadView

// The attachments of a message row, one above the other at the row's edge (the Repeater's
// model: the row's attachments).
Repeater {
    id: list

    property bool outgoing: false
    property int edge: Qt.AlignLeft

    AttachmentView {
        required property var modelData
        Layout.alignment: list.edge
        attachment: modelData
        outgoing: list.outgoing
    }
}
