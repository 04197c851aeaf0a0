import QtQuick
import Vantik.DesignSystem
import Vantik.App

// The settings window's content until the settings view takes its place.
Item {
    AppText {
        anchors.centerIn: parent
        text: AppEnvironment.text("tabSettings", AppEnvironment.language)
        size: 20
        weight: Font.DemiBold
        color: AppPalette.text2
    }
}
