import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.ThreadView

// The card under a team thread: the waiting file, the editor (or the record bar while a voice
// note records) and the tools. Return sends; Shift+Return or Alt+Return appends a line break
// to the draft (ComposerField).
Item {
    id: composer
    objectName: "teamComposer"

    required property ColleaguesModel model
    readonly property Composer input: model.composer

    readonly property bool focused: field.editor.activeFocus
    property bool reduceMotion: false
    property bool showEmoji: false
    property alias picking: field.picking
    readonly property bool recording: input.recorder.isRecording
    readonly property alias editor: field.editor
    readonly property alias filePicker: field.filePicker
    readonly property alias sendButton: send

    function focusEditor() {
        field.focusEditor()
    }

    implicitHeight: stack.implicitHeight

    component Tool: BorderlessButton {
        property color tint: AppPalette.text2
        symbolSize: 15
        color: tint
        implicitWidth: 30
        implicitHeight: 30
    }
    Component.onCompleted: if (model.focusComposerOnOpen) focusEditor()
    Connections {
        target: composer.model
        function onComposerFocusRequested() { composer.focusEditor() }
    }
    onRecordingChanged: if (!recording) focusEditor()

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

        RowLayout {
            visible: composer.input.hasPendingFile
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 10
            spacing: 8
            PendingFileChip {
                objectName: "pendingFile"
                Layout.maximumWidth: composer.width - 20
                name: composer.input.pendingFileName
                mime: composer.input.pendingFileMime
                bytes: composer.input.pendingFileData
                onRemove: composer.input.clearPendingFile()
            }
            AppText {
                objectName: "filesWaiting"
                visible: composer.model.waitingFiles > 0
                text: Texts.t("teamFilesWaiting", { n: ChatText.localize(String(composer.model.waitingFiles)) })
                size: 11
                color: AppPalette.text3
            }
        }

        ComposerField {
            id: field
            Layout.fillWidth: true
            input: composer.input
            editorName: "teamEditor"
            recordingBarName: "recordBar"
            placeholder: Texts.t("composerPlaceholder")
            onSend: composer.model.send()
        }

        // Tools.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 8
            spacing: 2

            Tool {
                objectName: "attachTool"
                enabled: !composer.recording
                symbol: "paperclip"
                toolTipText: Texts.t("attachFile")
                onClicked: composer.picking = true
            }
            Tool {
                objectName: "emojiTool"
                enabled: !composer.recording
                symbol: "face.smiling"
                toolTipText: Texts.t("emoji")
                onClicked: composer.showEmoji = !composer.showEmoji
                AppPopup {
                    objectName: "emojiPopup"
                    visible: composer.showEmoji
                    y: -height - 6
                    x: AppEnvironment.rightToLeft ? parent.width - width : 0
                    onClosed: composer.showEmoji = false
                    EmojiGrid {
                        onPick: emoji => {
                            composer.input.draft = composer.input.draft + emoji
                            composer.showEmoji = false
                            composer.focusEditor()
                        }
                    }
                }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            AppText {
                visible: !composer.recording
                Layout.leftMargin: 6
                Layout.rightMargin: 6
                text: Texts.t("composerHint")
                size: 11
                color: AppPalette.text3
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.maximumWidth: Math.max(0, composer.width - 240)
            }
            Tool {
                objectName: "discardTool"
                visible: composer.recording
                symbol: "trash"
                tint: AppPalette.danger
                toolTipText: Texts.t("voiceDiscard")
                onClicked: if (composer.input.recorder.isRecording) composer.input.recorder.cancel()
            }
            Tool {
                objectName: "recordTool"
                symbol: composer.recording ? "stop.fill" : "mic"
                tint: composer.recording ? AppPalette.danger : AppPalette.text2
                toolTipText: Texts.t(composer.recording ? "voiceStop" : "voiceRecord")
                onClicked: composer.input.toggleRecording()
            }
            SplitSendButton {
                id: send
                objectName: "sendButton"
                Layout.leftMargin: 4
                action: "none"
                choosable: false
                canSend: composer.input.canSend
                reduceMotion: composer.reduceMotion
                onSend: composer.model.send()
            }
        }
    }
}
