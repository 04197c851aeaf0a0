import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Login

// The launching screen while the stored session is restored: the mark, a small spinner and
// "checkingSession". It has no time limit.
Rectangle {
    id: splash
    objectName: "splashView"

    color: AppPalette.appBackground

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 18

        BrandMark {
            Layout.alignment: Qt.AlignHCenter
            size: 72
            shadowColor: AppPalette.brand
            shadowOpacity: 0.35
            shadowRadius: 18
            shadowY: 8
        }
        Spinner {
            Layout.alignment: Qt.AlignHCenter
            size: 18
            running: splash.visible
            color: AppPalette.text2
        }
        AppText {
            objectName: "splashText"
            Layout.alignment: Qt.AlignHCenter
            text: Texts.t("checkingSession")
            size: 13
            color: AppPalette.text2
        }
    }

    // Clicks on the splash never reach the shell beneath.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: false
    }
}
