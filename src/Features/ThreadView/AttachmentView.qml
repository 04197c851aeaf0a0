import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.ThreadView

// One attachment of a message: a photo preview, a voice-note player or a file card. A click
// on a photo or card opens it in the default application; the context menu opens it or saves
// a copy. A copy that could not be made (download or write) is told here.
Item {
    id: view

    required property var attachment
    property bool outgoing: false

    readonly property string kind: attachment ? attachment.kind : ""
    readonly property var box: kind === "image"
                               ? (photo.loaded ? ChatGeometry.fit(photo.imageSize.width, photo.imageSize.height) : ChatGeometry.fit(0, 0))
                               : null
    readonly property alias saver: saver
    readonly property alias saveDialog: saveDialog
    property string saveError: ""

    function open() {
        AttachmentStore.openAttachment(view.attachment)
    }
    function save() {
        view.saveError = ""
        saver.fetch(view.attachment)
    }

    implicitWidth: kind === "image" ? box.width : kind === "audio" ? player.implicitWidth : 272
    implicitHeight: kind === "image" ? box.height : kind === "audio" ? player.implicitHeight : cardBox.height

    // Photo preview.
    Item {
        id: photoBox
        objectName: "photoPreview"
        visible: view.kind === "image"
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: AppPalette.elevated
            Symbol {
                anchors.centerIn: parent
                visible: !photo.loaded
                name: "photo"
                size: 22
                color: AppPalette.text3
            }
        }
        AttachmentImage {
            id: photo
            anchors.fill: parent
            radius: 16
            attachmentId: view.kind === "image" ? view.attachment.id : ""
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: AppPalette.bubbleIncomingBorder
        }
        TapHandler {
            enabled: view.kind === "image"
            onTapped: view.open()
        }
    }

    AudioPlayerView {
        id: player
        visible: view.kind === "audio"
        enabled: visible
        attachment: view.attachment
        outgoing: view.outgoing
    }

    // File card.
    Item {
        id: cardBox
        objectName: "fileCard"
        visible: view.kind !== "image" && view.kind !== "audio"
        width: 272
        height: Math.max(42, names.implicitHeight) + 20
        readonly property color ink: view.outgoing ? "white" : AppPalette.text
        GradientFill {
            anchors.fill: parent
            visible: view.outgoing
            radius: 14
            stops: AppPalette.bubbleOutgoing
        }
        Rectangle {
            anchors.fill: parent
            visible: !view.outgoing
            radius: 14
            color: AppPalette.bubbleIncoming
            border.width: 1
            border.color: AppPalette.bubbleIncomingBorder
        }
        RowLayout {
            id: card
            anchors.fill: parent
            anchors.margins: 10
            spacing: 12
            Rectangle {
                implicitWidth: 42
                implicitHeight: 42
                radius: 11
                color: view.outgoing ? Qt.rgba(1, 1, 1, 0.2) : AppPalette.brandSoft
                Symbol {
                    anchors.centerIn: parent
                    name: view.kind === "video" ? "film" : "doc.text"
                    size: 17
                    color: view.outgoing ? "white" : AppPalette.brand
                }
            }
            ColumnLayout {
                id: names
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    objectName: "fileName"
                    Layout.fillWidth: true
                    text: view.attachment ? ServerText.name(view.attachment.fileName) : ""
                    size: 12.5
                    weight: Font.DemiBold
                    color: cardBox.ink
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                AppText {
                    visible: text !== ""
                    text: view.attachment ? view.attachment.sizeText : ""
                    size: 11
                    color: cardBox.ink
                    opacity: 0.7
                }
            }
            Symbol {
                Layout.leftMargin: 4
                name: "arrow.down.circle"
                size: 15
                color: cardBox.ink
            }
        }
        TapHandler {
            enabled: cardBox.visible
            onTapped: view.open()
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }
    ChatMenu {
        id: menu
        ChatMenuItem {
            text: Texts.t("openFile")
            onTriggered: view.open()
        }
        ChatMenuItem {
            objectName: "saveItem"
            text: Texts.t("save") + "\u2026"
            onTriggered: view.save()
        }
    }

    AttachmentSaver {
        id: saver
        onReady: fileName => {
            saveDialog.selectedFile = fileName
            saveDialog.open()
        }
        onFailed: message => {
            view.saveError = message
            failure.open()
        }
    }
    FileDialog {
        id: saveDialog
        currentFolder: FileChooser.startFolder(view.kind === "image")
        fileMode: FileDialog.SaveFile
        onAccepted: saver.write(selectedFile)
        onRejected: saver.cancel()
    }
    AppPopup {
        id: failure
        objectName: "saveFailure"
        y: view.height + 4
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        Banner {
            width: 300
            severity: Severity.Error
            message: view.saveError
            closeAction: () => failure.close()
        }
    }
}
