import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.ThreadView

// The card under a team thread: the waiting file, the editor (or the record bar while a voice
// note records) and the tools. Return sends; Shift+Return or Alt+Return appends a line break
// to the draft. Text an input method is still composing is never taken from it.
Item {
    id: composer
    objectName: "teamComposer"

    required property ColleaguesModel model
    readonly property Composer input: model.composer

    readonly property bool focused: editor.activeFocus
    property bool reduceMotion: false
    property bool showEmoji: false
    property bool picking: false
    readonly property bool recording: input.recorder.isRecording
    readonly property alias editor: editor
    readonly property alias filePicker: filePicker
    readonly property alias sendButton: send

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
            composer.model.send()
            return
        }
        const edit = ComposerKeys.appendLineBreak(composer.input.draft)
        composer.input.draft = edit.text
        editor.cursorPosition = edit.cursor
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
                objectName: "teamEditor"
                padding: 0
                background: null
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                selectByMouse: true
                font: Typeface.font(14, Font.Normal)
                color: AppPalette.text
                placeholderText: Texts.t("composerPlaceholder")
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
                Keys.onPressed: event => {
                    if (event.matches(StandardKey.Paste) && ComposerKeys.pasteFile(composer.input))
                        event.accepted = true
                }
            }
        }

        RowLayout {
            objectName: "recordBar"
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
