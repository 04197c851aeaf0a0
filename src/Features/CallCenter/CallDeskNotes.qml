import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The selected call's notes, oldest first, and the composer for a new one: a field of three
// to eight lines held to the desk's limit (a longer paste keeps its beginning) and the add
// button (Ctrl+Return). The notice's add-note action puts the focus in the field.
ColumnLayout {
    id: notes

    required property CallCenterModel model
    property bool reduceMotion: false
    readonly property var actions: model.actions
    readonly property alias field: field
    readonly property bool canAdd: !actions.addingNote && actions.noteDraft.trim() !== ""

    spacing: 10

    function add() {
        if (notes.canAdd)
            notes.actions.addNote()
    }

    Connections {
        target: notes.model
        function onFocusNoteRequestChanged() {
            field.forceActiveFocus()
        }
    }

    Repeater {
        model: notes.model.selection.notes
        Item {
            id: bubble
            required property string note
            required property string header
            objectName: "noteBubble"
            Layout.fillWidth: true
            implicitHeight: bubbleText.implicitHeight + 16
            Accessible.role: Accessible.ListItem
            Accessible.name: ServerText.line(header) + ", " + ServerText.lines(note)

            Rectangle {
                anchors.fill: parent
                radius: 10
                color: AppPalette.noteBubble
                border.width: 1
                border.color: AppPalette.noteBorder
            }
            ColumnLayout {
                id: bubbleText
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 3
                AppText {
                    objectName: "noteHeader"
                    Layout.fillWidth: true
                    text: ServerText.name(bubble.header)
                    size: 11.5
                    color: AppPalette.text2
                    wrapMode: Text.Wrap
                }
                TextEdit {
                    objectName: "noteText"
                    Layout.fillWidth: true
                    text: ServerText.lines(bubble.note)
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: AppPalette.text
                    selectionColor: AppPalette.brand
                    selectedTextColor: "white"
                    font: Typeface.font(13, Font.Normal)
                    horizontalAlignment: TextEdit.AlignLeft // mirrored in right-to-left
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Item {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
            readonly property real lineHeight: metrics.lineSpacing
            implicitHeight: Math.min(Math.max(field.implicitHeight, lineHeight * 3), lineHeight * 8) + 20
            FontMetrics {
                id: metrics
                font: field.font
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: AppPalette.surface2
                border.width: 1
                border.color: field.activeFocus ? AppPalette.brand : AppPalette.line
            }
            ScrollView {
                anchors.fill: parent
                anchors.margins: 10
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                TextArea {
                    id: field
                    objectName: "noteField"
                    padding: 0
                    background: null
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    font: Typeface.font(13, Font.Normal)
                    color: AppPalette.text
                    placeholderText: Texts.t("ccNotePlaceholder")
                    placeholderTextColor: AppPalette.text3
                    Accessible.role: Accessible.EditableText
                    Accessible.name: placeholderText
                    ReadingSide.rightToLeft: AppEnvironment.rightToLeft
                    text: notes.actions.noteDraft
                    onTextChanged: if (text !== notes.actions.noteDraft) notes.actions.noteDraft = text
                }
            }
        }
        BusyWheel {
            objectName: "addingNote"
            reduceMotion: notes.reduceMotion
            Layout.alignment: Qt.AlignBottom
            visible: notes.actions.addingNote
            running: visible
            implicitWidth: 22
            implicitHeight: 22
            Accessible.name: Texts.t("ccAddNote")
        }
        ProminentButton {
            objectName: "addNoteButton"
            Layout.alignment: Qt.AlignBottom
            tint: AppPalette.brand
            enabled: notes.canAdd
            text: Texts.t("ccAddNote")
            onClicked: notes.add()
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: notes.visible && notes.canAdd
        context: Qt.WindowShortcut
        onActivated: notes.add()
    }
}
