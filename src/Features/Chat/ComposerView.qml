import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat
import Vantik.ThreadView

// The composer at the foot of a conversation: the pending file, the editor (or the recording
// bar while a voice note records) and the tools row. Return sends; Shift+Return or Alt+Return
// appends a line break to the draft; a draft typed as "/" and a shortcut opens the saved replies.
// Text an input method is still composing is never taken from it.
Item {
    id: composer

    required property ChatModel chat
    // The draft, the pending file and the recorder.
    readonly property Composer input: chat.composer

    readonly property bool focused: editor.activeFocus
    property bool reduceMotion: false
    property bool showEmoji: false
    property bool showShortcuts: false
    property string shortcutQuery: ""
    property bool picking: false
    readonly property bool recording: input.recorder.isRecording
    readonly property alias editor: editor
    readonly property alias tools: tools
    readonly property alias filePicker: filePicker

    // Closes the emoji grid, the saved replies and the send actions; false when none was open.
    function closePopovers() {
        const open = showEmoji || showShortcuts || tools.sendButton.showActions
        showEmoji = false
        showShortcuts = false
        tools.sendButton.showActions = false
        return open
    }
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
            composer.chat.sendNow()
            return
        }
        const edit = ComposerKeys.appendLineBreak(composer.input.draft)
        composer.input.draft = edit.text
        editor.cursorPosition = edit.cursor
    }

    implicitHeight: stack.implicitHeight
    Component.onCompleted: if (chat.focusComposerOnOpen) focusEditor()
    // Another conversation in the same view: nothing of the last one's popovers stays open.
    onChatChanged: {
        closePopovers()
        shortcutQuery = ""
        picking = false
        if (chat && chat.focusComposerOnOpen)
            focusEditor()
    }

    Connections {
        target: composer.input
        function onDraftChanged() {
            if (composer.chat.aiMode)
                return
            const query = ComposerKeys.savedReplyQuery(composer.input.draft)
            if (query === undefined)
                return
            composer.shortcutQuery = query
            composer.showShortcuts = true
        }
    }

    Glass {
        anchors.fill: parent
        radius: 20
        tint: composer.focused ? Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.05) : "transparent"
    }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: "transparent"
        border.width: 1.2
        border.color: composer.focused ? Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.55) : "transparent"
        Behavior on border.color {
            objectName: "focusRing"
            enabled: !composer.reduceMotion
            ColorAnimation { duration: 180 }
        }
    }

    ColumnLayout {
        id: stack
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        PendingFileChip {
            objectName: "pendingFile"
            visible: composer.input.hasPendingFile
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 10
            Layout.maximumWidth: parent.width - 20
            name: composer.input.pendingFileName
            mime: composer.input.pendingFileMime
            bytes: composer.input.pendingFileData
            onRemove: composer.input.clearPendingFile()
        }

        ScrollView {
            id: editorScroll
            visible: !composer.recording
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
                objectName: "composerEditor"
                padding: 0
                background: null
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                selectByMouse: true
                font: Typeface.font(14, Font.Normal)
                color: AppPalette.text
                placeholderText: Texts.t(composer.chat.aiMode ? "sayNowPlaceholder" : "composerPlaceholder")
                Accessible.name: placeholderText
                placeholderTextColor: AppPalette.text3
                ReadingSide.rightToLeft: AppEnvironment.rightToLeft
                text: composer.input.draft
                onTextChanged: if (text !== composer.input.draft) composer.input.draft = text
                Keys.onReturnPressed: event => composer.returnPressed(event)
                Keys.onEnterPressed: event => composer.returnPressed(event)
                // Tab leaves the editor for the tools instead of typing a tab.
                Keys.onTabPressed: ComposerKeys.moveFocus(editor, true)
                Keys.onBacktabPressed: ComposerKeys.moveFocus(editor, false)
                // The picker the "/" opened does not take the focus: Escape here dismisses it, and
                // every other popover of the composer.
                Keys.onEscapePressed: event => { if (!composer.closePopovers()) event.accepted = false }
                Keys.onPressed: event => {
                    if (event.matches(StandardKey.Paste) && ComposerKeys.pasteFile(composer.input))
                        event.accepted = true
                }
            }
        }

        RowLayout {
            objectName: "recordingBar"
            visible: composer.recording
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
                opacity: Math.floor(composer.input.recorder.elapsed * 2) % 2 === 0 ? 1 : 0.25
            }
            AppText {
                objectName: "recordingTime"
                LayoutMirroring.enabled: false
                text: ChatText.recordingTime(composer.input.recorder.elapsed)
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

        ComposerTools {
            id: tools
            Layout.fillWidth: true
            composer: composer
        }
    }

    FileDialog {
        id: filePicker
        currentFolder: FileChooser.startFolder(false)
        fileMode: FileDialog.OpenFile
        visible: composer.picking
        nameFilters: [Texts.t("attachFile") + " (*.png *.jpg *.jpeg *.gif *.webp *.heic *.bmp *.tif *.tiff *.pdf *.txt *.mp3 *.m4a *.ogg *.wav)"]
        onAccepted: {
            composer.picking = false
            composer.input.attachFile(selectedFile)
            composer.focusEditor()
        }
        onRejected: {
            composer.picking = false
            composer.focusEditor()
        }
    }
}
