import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The reply under the reader: the mode (reply, reply all, forward), the addresses it proposes
// (editable; refilled when the mode or the number of messages changes), the text, the
// attachments and the send button, all the model's reply.
Item {
    id: box
    objectName: "emailReplyBox"

    required property EmailModel model
    readonly property EmailReply reply: model.reply
    property bool reduceMotion: false
    property bool showCopies: false
    readonly property bool forward: reply.mode === "forward"
    readonly property bool canSend: reply.canSend
    readonly property alias textArea: textArea

    implicitHeight: frame.implicitHeight

    function send() {
        box.reply.send()
    }
    Component.onCompleted: reply.fill()
    Connections {
        target: box.reply
        function onFilled() {
            if (box.reply.cc !== "")
                box.showCopies = true
        }
    }

    // The send button's shortcut: it sends from the address rows too, not while a new mail is
    // written over the pane.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: box.visible && !box.model.compose.composing
        onActivated: box.send()
    }

    FileDialog {
        id: picker
        currentFolder: FileChooser.startFolder(false)
        fileMode: FileDialog.OpenFiles
        onAccepted: {
            for (const path of EmailLook.localFiles(selectedFiles)) box.reply.stage(path)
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
                box.reply.stage(path)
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
                    selected: box.reply.mode
                    onPick: value => box.reply.mode = value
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
                text: box.reply.to
                onTextChanged: if (text !== box.reply.to) box.reply.to = text
            }
            AddressRow {
                id: ccRow
                objectName: "emailReplyCc"
                Layout.fillWidth: true
                visible: box.showCopies
                label: "Cc"
                text: box.reply.cc
                onTextChanged: if (text !== box.reply.cc) box.reply.cc = text
            }
            AddressRow {
                id: bccRow
                objectName: "emailReplyBcc"
                Layout.fillWidth: true
                visible: box.showCopies
                label: "Bcc"
                text: box.reply.bcc
                onTextChanged: if (text !== box.reply.bcc) box.reply.bcc = text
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
                    text: box.reply.text
                    onTextChanged: if (text !== box.reply.text) box.reply.text = text
                }
            }

            AttachmentStrip {
                reduceMotion: box.reduceMotion
                Layout.fillWidth: true
                visible: box.reply.attachments.count > 0
                items: box.reply.attachments
                onRemove: id => box.reply.removeAttachment(id)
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
                        visible: box.reply.sending
                        running: visible
                    }
                }
            }
        }
    }
}
