import QtQuick
import Vantik.ThreadView

// The attachments of a message row, one above the other at the row's edge of the column they
// are in, no wider than it (the Repeater's model: the row's attachments).
Repeater {
    id: list

    property bool outgoing: false
    property int edge: Qt.AlignLeft

    AttachmentView {
        required property var modelData
        width: Math.min(implicitWidth, parent ? parent.width : implicitWidth)
        x: list.edge === Qt.AlignRight && parent ? parent.width - width : 0
        attachment: modelData
        outgoing: list.outgoing
    }
}
