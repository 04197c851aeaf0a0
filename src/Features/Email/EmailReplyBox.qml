import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The reply under the reader: the mode (reply, reply all, forward), the addresses it proposes
// (editable; refilled when the mode or the number of messages changes), the text, the
// attachments and the send button. Text, mode and files are the model's; the rows are here.
Item {
    id: box
    objectName: "emailReplyBox"

    required property EmailModel model
    property bool reduceMotion: false
    property bool showCopies: false
    readonly property bool forward: model.replyMode === "forward"
    // Every input is read first, so the binding follows each of them.
    readonly property bool canSend: {
        const inputs = [model.replyText, model.sending, sendTick, toRow.text, ccRow.text, bccRow.text]
        return inputs.length > 0 && EmailLook.canSendReply(model, toRow.text, ccRow.text, bccRow.text)
    }
    // Re-reads the rule when the attachments change.
    property int sendTick: 0
    readonly property alias textArea: textArea

    implicitHeight: frame.implicitHeight

    function fill() {
        const f = model.replyFill(model.replyMode)
        toRow.text = f.to
        ccRow.text = f.cc
        bccRow.text = ""
        if (f.cc !== "")
            showCopies = true
    }
    function send() {
        if (box.canSend)
            model.sendReplyTo(toRow.text, ccRow.text, bccRow.text)
    }
    Component.onCompleted: fill()
    ReplyRefill {
        model: box.model
        onRefill: box.fill()
    }
    Connections {
        target: box.model.replyAttachments
        function onRowsInserted() { box.sendTick++ }
        function onRowsRemoved() { box.sendTick++ }
        function onDataChanged() { box.sendTick++ }
    }

    // The send button's shortcut: it sends from the address rows too, not while a new mail is
    // written over the pane.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: box.visible && !box.model.composing
        onActivated: box.send()
    }

    FileDialog {
        id: picker
        currentFolder: FileChooser.startFolder(false)
        fileMode: FileDialog.OpenFiles
        onAccepted: {
            for (const path of EmailLook.localFiles(selectedFiles)) box.model.stageReply(path)
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: drag => drag.accepted = box.model.canAttachFiles
        onDropped: drop => {
            if (!box.model.canAttachFiles)
                return
            for (const path of EmailLook.localFiles(drop.urls))
                box.model.stageReply(path)
            drop.accept()
        }
    }

    Glass {
        id: frame
        anchors.left: parent.left
        anchors.right: parent.right
        radius: 20
        implicitHeight: column.implicitHeight + 28

        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "transparent"
            border.width: 1.2
            border.color: textArea.activeFocus ? Qt.alpha(AppPalette.brand, 0.55) : "transparent"
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                EmailSegments {
                    objectName: "emailReplyMode"
                    implicitWidth: 330
                    accessibleName: Texts.t("emailReply")
                    choices: [
                        { value: "reply", title: Texts.t("emailReply"), symbol: "arrowshape.turn.up.left" },
                        { value: "replyAll", title: Texts.t("emailReplyAll"), symbol: "arrowshape.turn.up.left.2" },
                        { value: "forward", title: Texts.t("emailForward"), symbol: "arrowshape.turn.up.right" }
                    ]
                    selected: box.model.replyMode
                    onPick: value => box.model.replyMode = value
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 6
                }
                BorderlessButton {
                    objectName: "emailCopiesToggle"
                    text: box.showCopies ? Texts.t("emailHideCopies") : "Cc / Bcc"
                    color: AppPalette.brand
                    onClicked: box.showCopies = !box.showCopies
                }
            }

            AddressRow {
                id: toRow
                objectName: "emailReplyTo"
                Layout.fillWidth: true
                label: Texts.t("emailTo")
            }
            AddressRow {
                id: ccRow
                objectName: "emailReplyCc"
                Layout.fillWidth: true
                visible: box.showCopies
                label: "Cc"
            }
            AddressRow {
                id: bccRow
                objectName: "emailReplyBcc"
                Layout.fillWidth: true
                visible: box.showCopies
                label: "Bcc"
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: AppPalette.line
            }

            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(Math.max(textArea.implicitHeight, 3 * 19 + 8), 10 * 19 + 8)
                TextArea {
                    id: textArea
                    objectName: "emailReplyText"
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: Typeface.font(13.5, Font.Normal)
                    color: AppPalette.text
                    background: null
                    padding: 2
                    placeholderText: box.forward ? Texts.t("emailForwardPlaceholder") : Texts.t("emailReplyPlaceholder")
                    placeholderTextColor: AppPalette.text3
                    Accessible.name: placeholderText
                    text: box.model.replyText
                    onTextChanged: if (text !== box.model.replyText) box.model.replyText = text
                }
            }

            AttachmentStrip {
                reduceMotion: box.reduceMotion
                Layout.fillWidth: true
                visible: box.model.replyAttachments.count > 0
                items: box.model.replyAttachments
                onRemove: id => box.model.removeReplyAttachment(id)
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                BorderlessButton {
                    objectName: "emailAttach"
                    visible: box.model.canAttachFiles
                    symbol: "paperclip"
                    symbolSize: 14
                    toolTipText: Texts.t("attachFile")
                    onClicked: picker.open()
                }
                RowLayout {
                    visible: box.forward
                    spacing: 4
                    Symbol {
                        name: "text.quote"
                        size: 11
                        color: AppPalette.text3
                    }
                    AppText {
                        text: Texts.t("emailForwardIncludes")
                        size: 11
                        color: AppPalette.text3
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                AppText {
                    text: "Ctrl+↩"
                    size: 11
                    color: AppPalette.text3
                    Accessible.ignored: true
                }
                ProminentButton {
                    objectName: "emailReplySend"
                    tint: AppPalette.brand
                    enabled: box.canSend
                    text: Texts.t("emailSend")
                    symbol: "paperplane.forward.fill"
                    LayoutMirroring.enabled: false
                    onClicked: box.send()
                    BusyWheel {
                        reduceMotion: box.reduceMotion
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.left
                        anchors.rightMargin: 4
                        width: 16
                        height: 16
                        visible: box.model.sending
                        running: visible
                    }
                }
            }
        }
    }
}
