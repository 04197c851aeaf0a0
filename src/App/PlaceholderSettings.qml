import QtQuick
import Vantik.DesignSystem
import Vantik.App

// The settings window's content until the settings view takes its place.
Item {
    AppText {
        anchors.centerIn: parent
        text: Texts.t("tabSettings")
        size: 20
        weight: Font.DemiBold
        color: AppPalette.text2
    }
}
