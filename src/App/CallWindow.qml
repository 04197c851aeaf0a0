import QtQuick
import Vantik.DesignSystem
import Vantik.Model
import Vantik.App

// A window of its own for the running call; the call coordinator opens, sizes and closes
// it. Always dark, whatever the appearance.
AppWindow {
    id: window

    required property LiveCall call
    property real minimumViewWidth: 320
    property real minimumViewHeight: 400

    color: Qt.rgba(12 / 255, 14 / 255, 20 / 255, 1)
    visible: false

    Loader {
        objectName: "callView"
        anchors.fill: parent
        Component.onCompleted: setSource("qrc:/qt/qml/Vantik/Calls/CallView.qml", { coordinator: CallCoordinator })
        onLoaded: {
            item.call = Qt.binding(() => window.call)
            item.reduceMotion = Qt.binding(() => AppFrame.reduceMotion)
        }
    }
}
