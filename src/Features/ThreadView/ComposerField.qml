import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.ThreadView

// The middle of a composer: the editor (or the recording bar while a voice note records) and
// the file picker. Return asks to send; Shift+Return or Alt+Return appends a line break to the
// draft. Text an input method is still composing is never taken from it.
ColumnLayout {
    id: field

    // The draft, the pending file and the recorder.
    required property Composer input
    property string placeholder
    property string editorName
    property string recordingBarName
    // The file picker is open.
    property bool picking: false
    readonly property bool recording: input.recorder.isRecording
    readonly property alias editor: editor
    readonly property alias filePicker: filePicker

    signal send
    // Escape in the editor; the event goes on to the parents unless a handler accepts it.
    signal escapePressed(var event)

    function focusEditor() {
        editor.forceActiveFocus()
    }
    function returnPressed(event) {
        const action = ComposerKeys.returnAction(event.modifiers, event.isAutoRepeat, editor.preeditText !== "")
        if (action === ComposerKeys.Ignore) {
            event.accepted = false
            return
        }
        event.accepted = true
        if (action === ComposerKeys.Send) {
            field.send()
            return
        }
        const edit = ComposerKeys.appendLineBreak(field.input.draft)
        field.input.draft = edit.text
        editor.cursorPosition = edit.cursor
    }

    spacing: 0

    ScrollView {
        id: editorScroll
        visible: !field.recording
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 13
        Layout.bottomMargin: 6
        readonly property real lineHeight: fontMetrics.lineSpacing
        Layout.preferredHeight: Math.min(Math.max(editor.implicitHeight, lineHeight), lineHeight * 8 + 2)
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        FontMetrics {
            id: fontMetrics
            font: editor.font
        }
        TextArea {
            id: editor
            objectName: field.editorName
            padding: 0
            background: null
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            selectByMouse: true
            font: Typeface.font(14, Font.Normal)
            color: AppPalette.text
            placeholderText: field.placeholder
            Accessible.name: placeholderText
            placeholderTextColor: AppPalette.text3
            ReadingSide.rightToLeft: AppEnvironment.rightToLeft
            text: field.input.draft
            onTextChanged: if (text !== field.input.draft) field.input.draft = text
            Keys.onReturnPressed: event => field.returnPressed(event)
            Keys.onEnterPressed: event => field.returnPressed(event)
            // Tab leaves the editor for the tools instead of typing a tab.
            Keys.onTabPressed: ComposerKeys.moveFocus(editor, true)
            Keys.onBacktabPressed: ComposerKeys.moveFocus(editor, false)
            Keys.onEscapePressed: event => {
                event.accepted = false
                field.escapePressed(event)
            }
            Keys.onPressed: event => {
                if (event.matches(StandardKey.Paste) && ComposerKeys.pasteFile(field.input))
                    event.accepted = true
            }
        }
    }

    RowLayout {
        objectName: field.recordingBarName
        visible: field.recording
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.minimumHeight: 46
        spacing: 10
        Rectangle {
            objectName: "recordingDot"
            implicitWidth: 10
            implicitHeight: 10
            radius: 5
            color: AppPalette.danger
            opacity: Math.floor(field.input.recorder.elapsed * 2) % 2 === 0 ? 1 : 0.25
        }
        AppText {
            objectName: "recordingTime"
            LayoutMirroring.enabled: false
            text: ChatText.recordingTime(field.input.recorder.elapsed)
            size: 14
            weight: Font.DemiBold
        }
        AppText {
            text: Texts.t("voiceRecording")
            size: 12.5
            color: AppPalette.text2
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
    }

    FileDialog {
        id: filePicker
        currentFolder: FileChooser.startFolder(false)
        fileMode: FileDialog.OpenFile
        visible: field.picking
        nameFilters: [Texts.t("attachFile") + " (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp *.tif *.tiff *.pdf *.txt *.mp3 *.m4a *.ogg *.wav)"]
        onAccepted: {
            field.picking = false
            field.input.attachFile(selectedFile)
            field.focusEditor()
        }
        onRejected: {
            field.picking = false
            field.focusEditor()
        }
    }
}
