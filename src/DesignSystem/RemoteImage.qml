import QtQuick
import Vantik.Images

// A picture from a URL over a placeholder that always shows underneath. A memory hit shows
// at once; a picture that has to be loaded fades in over 150 ms.
Item {
    id: root

    property url url
    default property alias placeholder: placeholderSlot.data
    readonly property bool showing: view.showing

    Item {
        id: placeholderSlot
        anchors.fill: parent
    }

    RemoteImageView {
        id: view
        objectName: "remoteImageView"
        anchors.fill: parent
        url: root.url
        opacity: view.showing ? 1 : 0

        Behavior on opacity {
            enabled: view.fade
            NumberAnimation {
                duration: 150
                easing.type: Easing.OutQuad
            }
        }
    }
}
