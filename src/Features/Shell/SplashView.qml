import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Login

// The launching screen while the stored session is restored: the mark, a small spinner and
// "checkingSession". It has no time limit. When the keychain cannot be read (a locked or
// missing keyring) it says so and offers to try again or to sign in; nothing is deleted.
Rectangle {
    id: splash
    objectName: "splashView"

    required property SessionState session
    property bool reduceMotion: false
    readonly property bool keychainProblem: session.keychainProblem !== ""

    color: AppPalette.appBackground

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(420, splash.width - 48)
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
            visible: !splash.keychainProblem
            size: 18
            running: splash.visible && !splash.keychainProblem
            reduceMotion: splash.reduceMotion
            color: AppPalette.text2
        }
        AppText {
            objectName: "splashText"
            Layout.alignment: Qt.AlignHCenter
            visible: !splash.keychainProblem
            text: Texts.t("checkingSession")
            size: 13
            color: AppPalette.text2
        }

        ColumnLayout {
            objectName: "keychainProblem"
            Layout.fillWidth: true
            visible: splash.keychainProblem
            spacing: 8

            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Texts.t("keychainProblemTitle")
                size: 17
                weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: Texts.t("keychainProblemBody")
                size: 13
                color: AppPalette.text2
            }
            // The keychain's own words, as it gave them.
            AppText {
                objectName: "keychainReason"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: splash.session.keychainProblem
                size: 11
                color: AppPalette.text3
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                spacing: 10

                GlassButton {
                    objectName: "keychainSignIn"
                    controlSize: ControlSize.Large
                    text: Texts.t("keychainSignIn")
                    onClicked: splash.session.signInInstead()
                }
                ProminentButton {
                    objectName: "keychainRetry"
                    controlSize: ControlSize.Large
                    tint: AppPalette.brand
                    text: Texts.t("retry")
                    onClicked: splash.session.retryRestore()
                }
            }
        }
    }

    // Clicks on the splash never reach the shell beneath.
    MouseArea {
        z: -1
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: false
    }
}
