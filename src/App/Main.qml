import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    objectName: "main"
    width: 1440
    height: 900
    minimumWidth: 960
    minimumHeight: 600
    visible: true
    title: "Vantik"

    Column {
        anchors.centerIn: parent
        spacing: 8
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Vantik"
            font.pixelSize: 40
            font.weight: Font.DemiBold
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: apiOrigin
            textFormat: Text.PlainText
            opacity: 0.6
        }
    }
}
