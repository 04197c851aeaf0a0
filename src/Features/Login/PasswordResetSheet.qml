import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Login

// The sheet that mails a password-reset link: the address (laid out left to right), then the
// sent confirmation. `done(address)` hands the address back on "ok"; `dismiss()` closes the
// sheet (also on "cancel" and Escape). Return sends, or confirms once sent.
Item {
    id: sheet

    // The application model (AppModel) the reset is sent through.
    required property QtObject app
    objectName: "passwordResetSheet"

    property string startEmail
    readonly property alias reset: reset

    signal done(string address)
    signal dismiss

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 44

    PasswordReset {
        id: reset
        app: sheet.app
        email: sheet.startEmail
    }

    function confirm() {
        if (reset.sent) {
            sheet.done(reset.email);
            sheet.dismiss();
        } else {
            reset.send();
        }
    }

    function takeFocus() {
        field.forceActiveFocus();
    }

    Component.onCompleted: takeFocus()
    Keys.onReturnPressed: confirm()
    Keys.onEnterPressed: confirm()
    Keys.onEscapePressed: dismiss()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 22
        spacing: 14

        AppText {
            objectName: "resetTitle"
            Layout.fillWidth: true
            text: Texts.t(reset.sent ? "resetSentTitle" : "resetTitle")
            size: 18
            weight: Font.Bold
            wrapMode: Text.Wrap
        }

        AppText {
            objectName: "resetSentDetail"
            Layout.fillWidth: true
            visible: reset.sent
            text: Texts.t("resetSentDetail", { email: reset.email }) + "\n\n" + Texts.t("resetCheckSpam")
            size: 13
            wrapMode: Text.Wrap
        }

        AppText {
            Layout.fillWidth: true
            visible: !reset.sent
            text: Texts.t("resetSubtitle")
            size: 13
            color: AppPalette.text2
            wrapMode: Text.Wrap
        }

        Item {
            Layout.fillWidth: true
            visible: !reset.sent
            implicitHeight: 28
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: AppPalette.surface
                border.width: 1
                border.color: field.activeFocus ? AppPalette.brand : AppPalette.lineStrong
            }
            T.TextField {
                id: field
                objectName: "resetEmail"
                anchors.fill: parent
                leftPadding: 8
                rightPadding: 8
                color: AppPalette.text
                selectionColor: AppPalette.selected
                selectedTextColor: AppPalette.text
                verticalAlignment: TextInput.AlignVCenter
                horizontalAlignment: TextInput.AlignLeft
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                font: Typeface.systemFont(13)
                text: reset.email
                onTextEdited: reset.email = text
                onAccepted: sheet.confirm()

                AppText {
                    anchors.fill: parent
                    leftPadding: 8
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    visible: field.text === "" && !field.preeditText
                    text: "name@company.com"
                    font: Typeface.systemFont(13)
                    color: AppPalette.text3
                }
            }
        }

        AppText {
            objectName: "resetError"
            Layout.fillWidth: true
            visible: !reset.sent && reset.error !== ""
            text: reset.error
            size: 12
            color: AppPalette.danger
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }
            GlassButton {
                objectName: "resetCancel"
                visible: !reset.sent
                text: Texts.t("cancel")
                onClicked: sheet.dismiss()
            }
            ProminentButton {
                objectName: "resetSend"
                visible: !reset.sent
                enabled: reset.canSend
                text: Texts.t("sendResetLink")
                onClicked: reset.send()
            }
            ProminentButton {
                objectName: "resetOk"
                visible: reset.sent
                text: Texts.t("ok")
                onClicked: sheet.confirm()
            }
        }
    }
}
