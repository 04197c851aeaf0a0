import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// A modal question or notice over the window: a title, a message and one or two buttons.
// Escape and the cancel button (when `cancelText` is set) only close it; Return chooses the
// confirm button. `destructive` paints the confirm button in the danger colour.
AppPopup {
    id: alert

    property string title
    property string message
    property string confirmText
    property string cancelText
    property bool destructive: false

    signal confirmed
    signal cancelled

    function confirm() {
        close();
        confirmed();
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    onOpened: box.forceActiveFocus()

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, AppPalette.dark ? 0.45 : 0.25)
    }

    Item {
        id: box
        implicitWidth: 320
        implicitHeight: column.implicitHeight + 40
        Keys.onReturnPressed: alert.confirm()
        Keys.onEnterPressed: alert.confirm()

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10

            AppText {
                objectName: "alertTitle"
                Layout.fillWidth: true
                text: alert.title
                size: 14
                weight: Font.Bold
                wrapMode: Text.Wrap
            }
            AppText {
                objectName: "alertMessage"
                Layout.fillWidth: true
                visible: alert.message !== ""
                text: alert.message
                size: 12.5
                color: AppPalette.text2
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 8

                Item {
                    Layout.fillWidth: true
                }
                GlassButton {
                    objectName: "alertCancel"
                    visible: alert.cancelText !== ""
                    text: alert.cancelText
                    onClicked: {
                        alert.close();
                        alert.cancelled();
                    }
                }
                ProminentButton {
                    objectName: "alertConfirm"
                    text: alert.confirmText
                    tint: alert.destructive ? AppPalette.danger : AppPalette.brand
                    onClicked: alert.confirm()
                }
            }
        }
    }
}
