import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat
import Vantik.ThreadView

// The composer at the foot of a conversation: the pending file, the editor (or the recording
// bar while a voice note records) and the tools row. Return sends; Shift+Return or Alt+Return
// appends a line break to the draft (ComposerField); a draft typed as "/" and a shortcut opens
// the saved replies.
Item {
    id: composer

    required property ChatModel chat
    // The draft, the pending file and the recorder.
    readonly property Composer input: chat.composer

    readonly property bool focused: field.editor.activeFocus
    property bool reduceMotion: false
    property bool showEmoji: false
    property bool showShortcuts: false
    property string shortcutQuery: ""
    property alias picking: field.picking
    readonly property bool recording: input.recorder.isRecording
    readonly property alias editor: field.editor
    readonly property alias tools: tools
    readonly property alias filePicker: field.filePicker

    // Closes the emoji grid, the saved replies and the send actions; false when none was open.
    function closePopovers() {
        const open = showEmoji || showShortcuts || tools.sendButton.showActions
        showEmoji = false
        showShortcuts = false
        tools.sendButton.showActions = false
        return open
    }
    function focusEditor() {
        field.focusEditor()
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

    ComposerFrame {
        anchors.fill: parent
        focused: composer.focused
        reduceMotion: composer.reduceMotion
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

        ComposerField {
            id: field
            Layout.fillWidth: true
            input: composer.input
            editorName: "composerEditor"
            recordingBarName: "recordingBar"
            placeholder: Texts.t(composer.chat.aiMode ? "sayNowPlaceholder" : "composerPlaceholder")
            onSend: composer.chat.sendNow()
            // The picker the "/" opened does not take the focus: Escape here dismisses it, and
            // every other popover of the composer.
            onEscapePressed: event => event.accepted = composer.closePopovers()
        }

        ComposerTools {
            id: tools
            Layout.fillWidth: true
            composer: composer
        }
    }
}
