import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Contacts

// The notes tab: the contact's notes (selectable, wrapping over as many lines as they take) and
// its tags as chips that wrap.
Panel {
    id: card
    objectName: "contactNotesCard"

    required property var contact

    readonly property string notes: ContactLook.notes(contact)
    readonly property var tags: contact.tags ?? []

    radius: 12
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        spacing: 16

        TextEdit {
            objectName: "notesText"
            Layout.fillWidth: true
            text: card.notes !== "" ? card.notes : Texts.t("contactNoNotes")
            color: card.notes !== "" ? AppPalette.text : AppPalette.text3
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignLeft
            selectionColor: AppPalette.selected
            selectedTextColor: AppPalette.text
            AppFont.size: 14
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            AppText {
                text: Texts.t("tags")
                size: 13
                weight: Font.DemiBold
            }
            AppText {
                visible: card.tags.length === 0
                text: Texts.t("noTags")
                size: 13
                color: AppPalette.text3
            }
            FlowLayout {
                objectName: "notesTags"
                Layout.fillWidth: true
                visible: card.tags.length > 0
                spacing: 6
                Repeater {
                    model: card.tags
                    Chip {
                        required property string modelData
                        text: modelData
                        foreground: AppPalette.brand
                        background: AppPalette.brandSoft
                    }
                }
            }
        }
    }
}
