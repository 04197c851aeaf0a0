import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.App

// Asked before switching workspace while a call runs: switching hangs the call up.
T.Dialog {
    id: dialog

    objectName: "switchConfirmation"
    anchors.centerIn: parent
    modal: true
    focus: true
    visible: AppFrame.confirmingSwitch
    padding: 20
    closePolicy: T.Popup.CloseOnEscape
    implicitWidth: 400
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    onRejected: AppFrame.answerSwitch(false)
    // The keyboard starts on the button that keeps the call.
    onOpened: cancel.forceActiveFocus(Qt.PopupFocusReason)

    function confirm() {
        dialog.close()
        AppFrame.answerSwitch(true)
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.25)
    }

    background: Rectangle {
        color: AppPalette.elevated
        border.color: AppPalette.lineStrong
        radius: 10
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: AppEnvironment.rightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 10

        AppText {
            Layout.fillWidth: true
            text: Texts.t("switchDuringCallTitle")
            size: 15
            weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.fillWidth: true
            text: Texts.t("switchDuringCallBody")
            color: AppPalette.text2
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.topMargin: 8
            Layout.alignment: Qt.AlignRight
            spacing: 8
            GlassButton {
                id: cancel
                objectName: "cancel"
                text: Texts.t("cancel")
                onClicked: dialog.reject()
                Keys.onReturnPressed: dialog.reject()
                Keys.onEnterPressed: dialog.reject()
            }
            ProminentButton {
                objectName: "confirm"
                text: Texts.t("switchDuringCallConfirm")
                tint: AppPalette.danger
                onClicked: dialog.confirm()
                Keys.onReturnPressed: dialog.confirm()
                Keys.onEnterPressed: dialog.confirm()
            }
        }
    }
}
