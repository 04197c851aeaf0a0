import QtQuick
import Vantik.DesignSystem

// A picture from a URL over a placeholder that always shows underneath. A memory hit shows
// at once; a picture that has to be loaded fades in over 150 ms, or shows at once while the
// desktop asks for less motion (`reduceMotion`). `radius` rounds the picture (half the side
// makes a circle).
Item {
    id: root

    property url url
    property real radius: 0
    property bool reduceMotion: false
    default property alias placeholder: placeholderSlot.data
    readonly property bool showing: view.showing
    // How much of the picture shows (0 while loading, 1 once it has faded in).
    readonly property real pictureOpacity: view.opacity

    Item {
        id: placeholderSlot
        anchors.fill: parent
    }

    RoundedRemoteImageView {
        id: view
        objectName: "remoteImageView"
        anchors.fill: parent
        url: root.url
        radius: root.radius
        opacity: view.showing ? 1 : 0

        Behavior on opacity {
            objectName: "pictureFade"
            enabled: view.fade && !root.reduceMotion
            NumberAnimation {
                duration: 150
                easing.type: Easing.OutQuad
            }
        }
    }
}
