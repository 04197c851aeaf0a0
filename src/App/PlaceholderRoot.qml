import QtQuick
import Vantik.DesignSystem
import Vantik.App

// The main window's content until the shell's root view takes its place.
Item {
    implicitWidth: 960
    implicitHeight: 600

    Column {
        anchors.centerIn: parent
        spacing: 8

        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: AppEnvironment.text("appName", AppEnvironment.language)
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
