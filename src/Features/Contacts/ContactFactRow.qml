import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Contacts

// One fact of the overview: its icon on a brand tile, the label in a 150-pt column, the
// selectable value (read left to right where `ltr`), and for copyable facts a copy button
// that turns into a check mark once used, until the row shows another contact.
Item {
    id: row

    // The contact the row belongs to: rows are kept from one contact to the next.
    property string recordId
    property string icon
    property string label
    property string value
    property bool copy: false
    property bool ltr: false
    property bool done: false

    signal copied

    onRecordIdChanged: done = false

    implicitHeight: line.implicitHeight + 20
    Accessible.role: Accessible.ListItem
    Accessible.name: label + ": " + ServerText.lines(value)

    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 10
        anchors.rightMargin: 6
        spacing: 14

        Rectangle {
            implicitWidth: 32
            implicitHeight: 32
            radius: 9
            color: AppPalette.brandSoft
            Symbol {
                anchors.centerIn: parent
                name: row.icon
                size: 13
                color: AppPalette.brand
            }
        }
        AppText {
            Layout.preferredWidth: 150
            text: row.label
            size: 13
            color: AppPalette.text2
            elide: Text.ElideRight
        }
        TextEdit {
            objectName: "factValue"
            Layout.fillWidth: true
            // A long value shows its start on three lines; the copy button takes it whole.
            text: {
                const shown = ContactLook.fitted(ServerText.lines(row.value), font, width, 3)
                return row.ltr ? ContactLook.leftToRight(shown) : shown
            }
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignLeft
            color: AppPalette.text
            selectionColor: AppPalette.selected
            selectedTextColor: AppPalette.text
            AppFont.size: 14
            AppFont.weight: Font.DemiBold
            Accessible.ignored: true
        }
        BorderlessButton {
            objectName: "copyButton"
            visible: row.copy
            symbol: row.done ? "checkmark" : "doc.on.doc"
            symbolSize: 12
            color: row.done ? AppPalette.success : AppPalette.text2
            toolTipText: row.done ? Texts.t("visitorCopied") : Texts.t("copy")
            Accessible.name: (row.done ? Texts.t("visitorCopied") : Texts.t("copy")) + " " + row.label
            onClicked: {
                row.copied()
                row.done = true
            }
        }
    }
}
