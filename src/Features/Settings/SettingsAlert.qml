import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// A pane's alert over its content: a title, a message and its buttons, the last one taking
// the focus. Closing it any way (Escape, a press outside, a button) calls `closed`.
//
//   SettingsAlert { shown: pane.failed; title: Texts.t("avatarFailed"); message: error
//                   buttons: [{ id: "ok", text: Texts.t("ok") }]; onClicked: id => ... }
AppPopup {
    id: alert

    property bool shown: false
    property string title
    property string message
    // { id, text, destructive }
    property var buttons: []

    signal clicked(string id)

    anchors.centerIn: parent
    modal: true
    // Takes the keyboard when it opens: Escape closes it, the last button has the focus.
    focus: true
    padding: 16
    visible: shown

    // Named like the alert, so that tests and screen readers find its content.
    ColumnLayout {
        objectName: alert.objectName
        width: 320
        spacing: 10
        AppText {
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: alert.title
            size: 14
            weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        AppText {
            objectName: "alertMessage"
            Layout.fillWidth: true
            text: alert.message
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Repeater {
                model: alert.buttons
                GlassButton {
                    id: button
                    required property var modelData
                    required property int index
                    objectName: "alert-" + modelData.id
                    text: modelData.text
                    Accessible.name: text
                    focus: index === alert.buttons.length - 1
                    onClicked: alert.clicked(modelData.id)
                    Binding {
                        target: button.contentItem
                        property: "color"
                        value: AppPalette.danger
                        when: button.modelData.destructive === true
                    }
                }
            }
        }
    }
}
