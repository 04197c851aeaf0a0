import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// One labelled input of the sign-in card: the label, then a 44-pt line with the symbol and the
// field on a rounded surface. The line is laid out left to right in every language (e-mail
// addresses and passwords read that way).
//
//   LoginField { label: ...; symbol: "envelope"; text: form.email; onEdited: t => form.email = t }
ColumnLayout {
    id: row

    property string label
    property string symbol
    property alias text: input.text
    property alias placeholder: placeholder.text
    property bool secure: false
    readonly property alias input: input

    signal edited(string text)
    signal accepted

    spacing: 6

    AppText {
        Layout.fillWidth: true
        text: row.label
        size: 13
        weight: Font.DemiBold
    }

    Item {
        Layout.fillWidth: true
        implicitHeight: 44
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Qt.rgba(AppPalette.surface.r, AppPalette.surface.g, AppPalette.surface.b, 0.7)
            border.width: 1
            border.color: input.activeFocus ? AppPalette.brand : AppPalette.lineStrong
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 10

            Item {
                implicitWidth: 16
                implicitHeight: 16

                Symbol {
                    anchors.centerIn: parent
                    name: row.symbol
                    size: 14
                    color: AppPalette.text3
                }
            }

            T.TextField {
                id: input
                objectName: "input"
                Accessible.name: row.label
                Layout.fillWidth: true
                implicitHeight: Math.max(contentHeight, 20)
                padding: 0
                color: AppPalette.text
                selectionColor: AppPalette.selected
                selectedTextColor: AppPalette.text
                verticalAlignment: TextInput.AlignVCenter
                horizontalAlignment: TextInput.AlignLeft
                echoMode: row.secure ? TextInput.Password : TextInput.Normal
                inputMethodHints: row.secure ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText : Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                font: Typeface.systemFont(14)
                onTextEdited: row.edited(text)
                onAccepted: row.accepted()

                AppText {
                    id: placeholder
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    horizontalAlignment: Text.AlignLeft
                    visible: input.text === "" && !input.preeditText
                    font: Typeface.systemFont(14)
                    color: AppPalette.text3
                }
            }
        }
    }
}
