import QtQuick
import Vantik.DesignSystem
import Vantik.App

AppWindow {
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

        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Vantik"
            size: 40
            weight: Font.DemiBold
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: AppInfo.apiOrigin
            color: AppPalette.text2
        }
    }
}
