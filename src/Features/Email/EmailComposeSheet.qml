import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The sheet for a new mail: From, To (with the copies toggle), Cc, Bcc, Subject, the body,
// staged attachments, the last failure, and Cancel / Send. The mail lives in `draft` and goes
// with the sheet; closing it does not stop a send under way.
Popup {
    id: sheet
    objectName: "emailComposeSheet"

    required property EmailModel model
    property bool reduceMotion: false
    property bool showCopies: false
    readonly property alias draft: draft

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 640
    height: Math.max(520, column.implicitHeight)
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onClosed: model.compose.composing = false

    EmailCompose {
        id: draft
        model: sheet.model
        onSent: sheet.close()
    }

    FileDialog {
        id: picker
        currentFolder: FileChooser.startFolder(false)
        fileMode: FileDialog.OpenFiles
        onAccepted: {
            for (const path of EmailLook.localFiles(selectedFiles)) draft.stage(path)
        }
    }

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: sheet.opened
        onActivated: draft.send()
    }

    background: Rectangle {
        radius: 12
        color: AppPalette.surface
        border.color: AppPalette.line
    }

    contentItem: Item {
        LayoutMirroring.enabled: AppEnvironment.rightToLeft
        LayoutMirroring.childrenInherit: true
        AppFont.size: 13

        DropArea {
            anchors.fill: parent
            keys: ["text/uri-list"]
            onEntered: drag => drag.accepted = sheet.model.canAttachFiles
            onDropped: drop => {
                if (!sheet.model.canAttachFiles)
                    return
                for (const path of EmailLook.localFiles(drop.urls))
                    draft.stage(path)
                drop.accept()
            }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 8
                Symbol {
                    name: "square.and.pencil"
                    size: 15
                    color: AppPalette.text
                }
                AppText {
                    text: Texts.t("newEmail")
                    size: 15
                    weight: Font.Bold
                }
                Item {
                    Layout.fillWidth: true
                }
                AppText {
                    objectName: "emailComposeFrom"
                    visible: sheet.model.mailboxAddress !== ""
                    text: Texts.t("emailFrom") + ": " + sheet.model.mailboxAddress
                    textFormat: Text.PlainText
                    size: 11.5
                    color: AppPalette.text2
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.line }

            Repeater {
                id: rows
                // Shown or hidden by `copies`, not rebuilt: a rebuilt row would drop the focus.
                model: [
                    { key: "to", label: Texts.t("emailTo"), ltr: true, copies: false },
                    { key: "cc", label: "Cc", ltr: true, copies: true },
                    { key: "bcc", label: "Bcc", ltr: true, copies: true },
                    { key: "subject", label: Texts.t("emailSubject"), ltr: false, copies: false }
                ]
                ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    visible: !modelData.copies || sheet.showCopies
                    spacing: 0
                    function focusField() { addressRow.focusField() }
                    AddressRow {
                        id: addressRow
                        objectName: "compose-" + parent.modelData.key
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        spacing: 10
                        labelWidth: 56
                        labelSize: 12.5
                        sample: false
                        fieldSize: 13
                        ltr: parent.modelData.ltr
                        label: parent.modelData.label
                        text: draft[parent.modelData.key]
                        onTextChanged: if (draft[parent.modelData.key] !== text) draft[parent.modelData.key] = text
                        BorderlessButton {
                            visible: parent.parent.parent.modelData.key === "to"
                            objectName: "composeCopiesToggle"
                            text: sheet.showCopies ? Texts.t("emailHideCopies") : "Cc / Bcc"
                            color: AppPalette.brand
                            // Shown rows take the focus at their first, Cc.
                            onClicked: {
                                sheet.showCopies = !sheet.showCopies
                                if (sheet.showCopies)
                                    rows.itemAt(1).focusField()
                            }
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        implicitHeight: 1
                        color: AppPalette.line
                    }
                }
            }

            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 240
                Layout.margins: 12
                TextArea {
                    id: body
                    objectName: "composeBody"
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: Typeface.font(13.5, Font.Normal)
                    color: AppPalette.text
                    background: null
                    placeholderText: Texts.t("emailComposePlaceholder")
                    placeholderTextColor: AppPalette.text3
                    Accessible.name: Texts.t("emailBody")
                    text: draft.text
                    onTextChanged: if (draft.text !== text) draft.text = text
                }
            }

            AttachmentStrip {
                reduceMotion: sheet.reduceMotion
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                visible: draft.files.count > 0
                items: draft.files
                onRemove: id => draft.remove(id)
            }

            Banner {
                objectName: "composeError"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                visible: draft.error !== ""
                severity: Severity.Error
                message: draft.error
                closeAction: () => draft.error = ""
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.line }

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 14
                spacing: 10
                BorderlessButton {
                    objectName: "composeAttach"
                    visible: sheet.model.canAttachFiles
                    symbol: "paperclip"
                    text: Texts.t("attachFile")
                    onClicked: picker.open()
                }
                Item { Layout.fillWidth: true }
                GlassButton {
                    objectName: "composeCancel"
                    text: Texts.t("cancel")
                    onClicked: sheet.close()
                }
                ProminentButton {
                    objectName: "composeSend"
                    tint: AppPalette.brand
                    enabled: draft.canSend
                    text: Texts.t("emailSend")
                    onClicked: draft.send()
                    BusyWheel {
                        reduceMotion: sheet.reduceMotion
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.left
                        anchors.rightMargin: 4
                        width: 16
                        height: 16
                        visible: draft.sending
                        running: visible
                    }
                }
            }
        }
    }
}
