import QtQuick

// Groups glass surfaces that stand close together. Without a glass material nothing merges:
// the content is laid out exactly as without the group and `spacing` is not used.
Item {
    property real spacing: 0

    implicitWidth: childrenRect.x + childrenRect.width
    implicitHeight: childrenRect.y + childrenRect.height
}
