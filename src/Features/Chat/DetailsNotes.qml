import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat
import Vantik.ThreadView

// The conversation's internal notes as cards (their authors may delete them), a field and
// the button that adds one.
ColumnLayout {
    id: section

    required property ChatModel chat
    property bool reduceMotion: false
    property string noteInput: ""
    onChatChanged: noteInput = ""
    readonly property string userId: chat.userId
    readonly property alias adder: adder
    readonly property alias field: field

    function authorName(note) {
        const a = note.author
        if (a && typeof a.fullName === "string" && a.fullName !== "")
            return a.fullName
        if (a && typeof a.email === "string")
            return a.email
        return Texts.t("you")
    }

    spacing: 10

    NoteAdder {
        id: adder
        chat: section.chat
        onFinished: added => {
            if (added) {
                section.noteInput = ""
                field.text = ""
            }
        }
    }

    SectionLabel { text: Texts.t("internalNotes") }
    AppText {
        Layout.fillWidth: true
        text: Texts.t("notesPrivacyNote")
        size: 11
        color: AppPalette.text2
        wrapMode: Text.Wrap
    }
    AppText {
        visible: section.chat.details.notes.length === 0
        text: Texts.t("noNotes")
        size: 12
        color: AppPalette.text2
    }
    Repeater {
        model: section.chat.details.notes
        Item {
            id: card
            required property var modelData
            objectName: "note-" + modelData.id
            readonly property bool deletable: typeof modelData.authorId !== "string" || modelData.authorId === section.userId
            Layout.fillWidth: true
            implicitHeight: noteColumn.implicitHeight + 18
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: AppPalette.noteBubble
                border.width: 1
                border.color: AppPalette.noteBorder
            }
            ColumnLayout {
                id: noteColumn
                x: 12
                y: 8
                width: parent.width - 20
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    AvatarView {
                        reduceMotion: section.reduceMotion
                        size: 22
                        kind: AvatarView.Operator
                        name: section.authorName(card.modelData)
                        imageURL: card.modelData.author ? card.modelData.author.avatarUrl : undefined
                    }
                    AppText {
                        objectName: "noteHeader"
                        Layout.fillWidth: true
                        text: ServerText.name(section.authorName(card.modelData)) + " \u00B7 " + ChatText.stamp(card.modelData.createdAt)
                        size: 11
                        color: AppPalette.text2
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    BorderlessButton {
                        objectName: "deleteNote"
                        visible: card.deletable
                        symbol: "trash"
                        symbolSize: 10
                        color: AppPalette.text3
                        toolTipText: Texts.t("deleteNote")
                        onClicked: section.chat.details.deleteNote(card.modelData.id)
                    }
                }
                TextEdit {
                    objectName: "noteBody"
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    text: ServerText.lines(card.modelData.body)
                    font: Typeface.font(12.5, Font.Normal)
                    color: AppPalette.text
                }
            }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: noteScroll.implicitHeight + 16
        radius: 8
        color: AppPalette.surface
        border.width: 1
        border.color: AppPalette.lineStrong
        ScrollView {
            id: noteScroll
            anchors.fill: parent
            anchors.margins: 8
            implicitHeight: Math.min(Math.max(field.implicitHeight, metrics.lineSpacing * 3), metrics.lineSpacing * 8)
            FontMetrics {
                id: metrics
                font: field.font
            }
            TextArea {
                id: field
                objectName: "noteField"
                padding: 0
                background: null
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                placeholderText: Texts.t("writeNote")
                Accessible.name: placeholderText
                placeholderTextColor: AppPalette.text3
                font: Typeface.font(12.5, Font.Normal)
                color: AppPalette.text
                text: section.noteInput
                onTextChanged: section.noteInput = text
            }
        }
    }
    GlassButton {
        objectName: "addNote"
        Layout.fillWidth: true
        text: Texts.t("addNote")
        enabled: !adder.adding && section.noteInput.trim() !== ""
        onClicked: adder.add(section.noteInput)
    }
}
