import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat

// The composer's bottom row: attach, emoji and saved replies (or, in AI mode, whose voice the
// AI speaks in), a hint, the voice-note controls and the send control.
RowLayout {
    id: row

    required property Item composer
    readonly property ChatModel chat: composer.chat
    readonly property Composer input: composer.input
    readonly property bool recording: composer.recording
    readonly property alias sendButton: send
    readonly property alias emojiPopup: emojiPopup
    readonly property alias shortcutsPopup: shortcutsPopup


    spacing: 2
    Layout.leftMargin: 8
    Layout.rightMargin: 8
    Layout.bottomMargin: 8

    component Tool: BorderlessButton {
        property color tint: AppPalette.text2
        symbolSize: 15
        color: tint
        implicitWidth: 30
        implicitHeight: 30
    }

    Tool {
        objectName: "attachTool"
        visible: !row.chat.aiMode
        enabled: !row.recording
        symbol: "paperclip"
        toolTipText: Texts.t("attachFile")
        onClicked: row.composer.picking = true
    }
    Tool {
        id: emojiTool
        objectName: "emojiTool"
        visible: !row.chat.aiMode
        enabled: !row.recording
        symbol: "face.smiling"
        toolTipText: Texts.t("emoji")
        onClicked: row.composer.showEmoji = !row.composer.showEmoji
        AppPopup {
            id: emojiPopup
            objectName: "emojiPopup"
            visible: row.composer.showEmoji
            y: -height - 6
            // Opens towards the composer's inside: from the tool's trailing edge in right-to-left.
            x: AppEnvironment.rightToLeft ? parent.width - width : 0
            // A press on the tool itself is left to its click, which closes the grid; the grid
            // takes the focus so that Escape closes it, and hands it back to the editor.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            focus: true
            onClosed: {
                row.composer.showEmoji = false
                row.composer.focusEditor()
            }
            EmojiGrid {
                onPick: emoji => {
                    row.input.draft = row.input.draft + emoji
                    row.composer.showEmoji = false
                    row.composer.focusEditor()
                }
            }
        }
    }
    Tool {
        id: shortcutsTool
        objectName: "shortcutsTool"
        visible: !row.chat.aiMode
        enabled: !row.recording
        symbol: "text.bubble"
        toolTipText: Texts.t("shortcuts")
        onClicked: {
            row.composer.shortcutQuery = ""
            row.composer.showShortcuts = !row.composer.showShortcuts
            // The list takes no focus: the editor keeps it, and its Escape closes the list.
            row.composer.focusEditor()
        }
        AppPopup {
            id: shortcutsPopup
            objectName: "shortcutsPopup"
            visible: row.composer.showShortcuts
            y: -height - 6
            // Opens towards the composer's inside: from the tool's trailing edge in right-to-left.
            x: AppEnvironment.rightToLeft ? parent.width - width : 0
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            onClosed: row.composer.showShortcuts = false
            Loader {
                active: shortcutsPopup.visible
                sourceComponent: SavedRepliesPicker {
                    chat: row.chat
                    query: row.composer.shortcutQuery
                    onQueryChanged: row.composer.shortcutQuery = query
                    onDone: {
                        row.composer.showShortcuts = false
                        row.composer.focusEditor()
                    }
                }
            }
        }
    }

    // The AI's voice.
    Item {
        id: voiceMenu
        objectName: "voiceMenu"
        visible: row.chat.aiMode
        implicitWidth: voiceLabel.implicitWidth + 20
        implicitHeight: voiceLabel.implicitHeight + 10
        readonly property bool assistant: row.chat.voice === "assistant"
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: AppPalette.aiSoft
        }
        AdaptiveLabel {
            id: voiceLabel
            anchors.centerIn: parent
            symbol: voiceMenu.assistant ? "sparkles" : "person.wave.2"
            title: Texts.t(voiceMenu.assistant ? "sayNowVoiceAssistant" : "sayNowVoiceSpecialist")
            color: AppPalette.ai
            size: 12
        }
        HoverHandler { id: voiceHover }
        ToolTip.visible: voiceHover.hovered && !voiceChoices.visible
        ToolTip.text: Texts.t("sayNowVoice")
        TapHandler { onTapped: voiceChoices.open() }
        ChatMenu {
            id: voiceChoices
            y: -height - 4
            ChatMenuItem {
                text: Texts.t("sayNowVoiceSpecialist")
                choice: true
                marked: row.chat.voice !== "assistant"
                onTriggered: row.chat.voice = "specialist"
            }
            ChatMenuItem {
                text: Texts.t("sayNowVoiceAssistant")
                choice: true
                marked: row.chat.voice === "assistant"
                onTriggered: row.chat.voice = "assistant"
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 8
    }

    AppText {
        objectName: "composerHint"
        visible: !row.recording
        Layout.leftMargin: 6
        Layout.rightMargin: 6
        Layout.fillWidth: false
        Layout.maximumWidth: Math.max(0, row.width - 260)
        text: Texts.t(row.chat.aiMode ? "sayNowHint" : "composerHint")
        size: 11
        color: AppPalette.text3
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Tool {
        objectName: "discardRecording"
        visible: row.recording
        symbol: "trash"
        tint: AppPalette.danger
        toolTipText: Texts.t("voiceDiscard")
        onClicked: if (row.input.recorder.isRecording) row.input.recorder.cancel()
    }
    Tool {
        objectName: "recordTool"
        visible: !row.chat.aiMode
        symbol: row.recording ? "stop.fill" : "mic"
        tint: row.recording ? AppPalette.danger : AppPalette.text2
        toolTipText: Texts.t(row.recording ? "voiceStop" : "voiceRecord")
        onClicked: row.input.toggleRecording()
    }

    SplitSendButton {
        id: send
        objectName: "sendButton"
        visible: !row.chat.aiMode
        Layout.leftMargin: 4
        action: row.chat.sendAction
        canSend: row.input.canSend && !row.chat.actions.busy && !row.recording
        reduceMotion: row.composer.reduceMotion
        onSend: row.chat.sendNow()
        onClosed: row.composer.focusEditor()
        onChoose: action => {
            row.chat.sendAction = action
            if (row.input.canSend && !row.chat.actions.busy && !row.recording)
                row.chat.sendWith(action)
        }
    }
    ProminentButton {
        objectName: "sayNow"
        visible: row.chat.aiMode
        Layout.leftMargin: 4
        tint: AppPalette.ai
        symbol: "sparkles"
        controlSize: ControlSize.Large
        implicitWidth: 34
        implicitHeight: 34
        enabled: row.input.canSend && !row.chat.actions.busy
        ToolTip.visible: hovered
        ToolTip.text: Texts.t("sayNowAction")
        onClicked: row.chat.sendNow()
    }
}
