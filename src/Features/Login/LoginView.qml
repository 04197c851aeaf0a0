import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Login

// The sign-in screen: the backdrop, the brand column in windows at least 900 wide, and the
// card with the form, the failure banner, the remember switch, the password-reset link and
// the language menu. Return signs in from anywhere in the card; the password field signs in
// on Return, the e-mail field moves on to it.
Item {
    id: view

    // The application model (AppModel), from the shell's root view.
    required property QtObject app
    objectName: "loginView"

    readonly property bool wide: width >= 900
    // The brand column appears and goes without sliding while the desktop asks for less motion.
    property bool reduceMotion: false
    readonly property alias form: form
    property bool resetOpen: false

    LoginForm {
        id: form
        app: view.app
        onFocusFieldChanged: view.applyFocus()
    }

    function applyFocus() {
        if (form.focusField === LoginForm.Email)
            emailField.input.forceActiveFocus();
        else if (form.focusField === LoginForm.Password)
            passwordField.input.forceActiveFocus();
    }

    Component.onCompleted: form.load()

    LoginBackdrop {
        anchors.fill: parent
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        BrandPanel {
            id: brand
            objectName: "brandPanel"
            visible: opacity > 0
            opacity: view.wide ? 1 : 0
            Layout.fillHeight: true
            Layout.preferredWidth: Math.min(560, (view.width - 48) / 2)
            transform: Translate {
                x: view.wide ? 0 : (view.LayoutMirroring.enabled ? 60 : -60)
                Behavior on x {
                    objectName: "brandSlide"
                    enabled: !view.reduceMotion
                    SpringAnimation {
                        spring: 4
                        damping: 1
                    }
                }
            }
            Behavior on opacity {
                objectName: "brandFade"
                enabled: !view.reduceMotion
                NumberAnimation {
                    duration: 300
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                id: card
                objectName: "loginCard"
                anchors.centerIn: parent
                width: 440
                height: column.implicitHeight + 68
                enabled: !form.busy

                Keys.onReturnPressed: form.signIn()
                Keys.onEnterPressed: form.signIn()

                SoftShadow {
                    anchors.fill: parent
                    radius: 24
                    color: Qt.rgba(0, 0, 0, 0.08)
                    blur: 30
                    offsetY: 12
                }
                Glass {
                    anchors.fill: parent
                    radius: 24
                }

                ColumnLayout {
                    id: column
                    anchors.fill: parent
                    anchors.leftMargin: 36
                    anchors.rightMargin: 36
                    anchors.topMargin: 34
                    anchors.bottomMargin: 34
                    spacing: 18

                    BrandMark {
                        objectName: "cardLogo"
                        visible: !view.wide
                        Layout.alignment: Qt.AlignHCenter
                        size: 60
                        shadowColor: AppPalette.brand
                        shadowOpacity: 0.3
                        shadowRadius: 12
                        shadowY: 6
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        AppText {
                            Layout.fillWidth: true
                            text: Texts.t("loginTitle")
                            size: 26
                            weight: Font.Bold
                            wrapMode: Text.Wrap
                        }
                        AppText {
                            Layout.fillWidth: true
                            text: Texts.t("loginSubtitle")
                            size: 14
                            color: AppPalette.text2
                            wrapMode: Text.Wrap
                        }
                    }

                    Banner {
                        id: errorBanner
                        objectName: "loginError"
                        Layout.fillWidth: true
                        visible: form.error !== ""
                        severity: Severity.Error
                        message: form.error
                    }

                    LoginField {
                        id: emailField
                        objectName: "emailField"
                        Layout.fillWidth: true
                        label: Texts.t("emailLabel")
                        symbol: "envelope"
                        placeholder: "name@company.com"
                        text: form.email
                        onEdited: t => form.email = t
                        onAccepted: {
                            form.focusField = LoginForm.Password;
                            passwordField.input.forceActiveFocus();
                        }
                    }

                    LoginField {
                        id: passwordField
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        label: Texts.t("passwordLabel")
                        symbol: "lock"
                        secure: true
                        text: form.password
                        onEdited: t => form.password = t
                        onAccepted: form.signIn()
                    }

                    RowLayout {
                        Layout.fillWidth: true

                        LoginCheck {
                            objectName: "rememberCheck"
                            text: Texts.t("rememberMe")
                            checked: form.remember
                            onToggled: form.remember = checked
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        BorderlessButton {
                            objectName: "forgotPassword"
                            text: Texts.t("forgotPassword")
                            symbolSize: 13
                            color: AppPalette.brand
                            onClicked: view.resetOpen = true
                        }
                    }

                    ProminentButton {
                        id: signInButton
                        objectName: "signInButton"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 30
                        controlSize: ControlSize.Large
                        tint: AppPalette.brand
                        enabled: form.canSignIn
                        text: Texts.t(form.busy ? "signingIn" : "logIn")
                        onClicked: form.signIn()

                        contentItem: Item {
                            implicitWidth: label.implicitWidth + (spinner.visible ? spinner.width + 8 : 0)
                            implicitHeight: Math.max(label.implicitHeight, 30)

                            Row {
                                anchors.centerIn: parent
                                spacing: 8

                                Spinner {
                                    id: spinner
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: form.busy
                                    running: form.busy
                                    reduceMotion: view.reduceMotion
                                    size: 14
                                    color: "white"
                                }
                                AppText {
                                    id: label
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: signInButton.text
                                    size: 15
                                    weight: Font.DemiBold
                                    color: "white"
                                }
                            }
                        }
                    }

                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        implicitHeight: 1
                        color: AppPalette.line
                    }

                    RowLayout {
                        Layout.fillWidth: true

                        Symbol {
                            name: "globe"
                            size: 12.5
                            color: AppPalette.text2
                        }
                        AppText {
                            text: Texts.t("language")
                            size: 12.5
                            color: AppPalette.text2
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        LanguagePicker {
                            objectName: "languagePicker"
                            current: view.app.preferences.language
                            onPick: code => form.chooseLanguage(code)
                        }
                    }
                }
            }
        }
    }

    AppPopup {
        id: resetPopup
        objectName: "resetPopup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        dim: true
        visible: view.resetOpen
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        onClosed: view.resetOpen = false
        onOpened: {
            if (resetLoader.item)
                resetLoader.item.takeFocus();
        }

        T.Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, AppPalette.dark ? 0.45 : 0.25)
        }

        Loader {
            id: resetLoader
            active: view.resetOpen
            sourceComponent: PasswordResetSheet {
                app: view.app
                startEmail: form.trimmedEmail
                onDone: address => form.takeResetEmail(address)
                onDismiss: view.resetOpen = false
            }
        }
    }
}
