import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Settings

// The storage pane: what the message cache and the file cache take, where the file cache
// lives (copy the path, show the folder), and emptying both after a confirmation. Sizes are
// measured each time the pane shows and after clearing.
SettingsForm {
    id: pane

    required property StorageSettings storage
    property bool reduceMotion: false
    property bool confirmClear: false

    objectName: "storagePane"
    paneHeight: 470
    Component.onCompleted: storage.activate()

    component SizeRow: Item {
        id: sizeRow
        property alias title: sizeLabel.title
        property alias hint: sizeLabel.hint
        property alias systemImage: sizeLabel.systemImage
        property real bytes: 0
        Layout.fillWidth: true
        implicitHeight: Math.max(sizeLabel.implicitHeight, value.height)
        SettingLabel {
            id: sizeLabel
            anchors.left: parent.left
            anchors.right: value.left
            anchors.rightMargin: 8
        }
        Item {
            id: value
            anchors.right: parent.right
            anchors.top: parent.top
            width: Math.max(16, sizeText.implicitWidth)
            height: Math.max(16, sizeText.implicitHeight)
            BusyWheel {
                objectName: "sizeSpinner"
                reduceMotion: pane.reduceMotion
                anchors.right: parent.right
                visible: !pane.storage.measured
                running: visible
                width: 16
                height: 16
            }
            AppText {
                id: sizeText
                objectName: "sizeText"
                anchors.right: parent.right
                visible: pane.storage.measured
                text: pane.storage.measured ? pane.storage.sizeText(sizeRow.bytes) : ""
                size: 13
                weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: sizeRow.title + " " + text
            }
        }
    }

    SettingsSection {
        header: Texts.t("storage")

        SizeRow {
            objectName: "messagesRow"
            title: Texts.t("cacheMessages")
            hint: Texts.t("cacheMessagesHint")
            systemImage: "bubble.left.and.bubble.right"
            bytes: pane.storage.messages
        }
        SizeRow {
            objectName: "filesRow"
            title: Texts.t("cacheFiles")
            hint: Texts.t("fileCacheHint")
            systemImage: "photo.on.rectangle"
            bytes: pane.storage.files
        }
        SizeRow {
            objectName: "totalRow"
            title: Texts.t("cacheTotal")
            systemImage: "internaldrive"
            bytes: pane.storage.total
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                SettingLabel {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    title: Texts.t("fileCacheFolder")
                    systemImage: "folder"
                }
                GlassButton {
                    objectName: "copyPathButton"
                    symbol: "doc.on.doc"
                    circular: true
                    Accessible.name: Texts.t("copyPath")
                    ToolTip.visible: hovered
                    ToolTip.text: Texts.t("copyPath")
                    onClicked: SettingsRules.copyPath(pane.storage.folder)
                }
                GlassButton {
                    objectName: "openFolderButton"
                    Layout.minimumWidth: 110
                    text: Texts.t("openFolder")
                    Accessible.name: text
                    onClicked: pane.storage.reveal()
                }
            }
            TextEdit {
                objectName: "folderPath"
                Layout.fillWidth: true
                // A path reads left to right in every language.
                LayoutMirroring.enabled: false
                horizontalAlignment: TextEdit.AlignLeft
                text: pane.storage.folder
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: 12 // pixel sizes are whole
                color: AppPalette.text2
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SettingLabel {
                objectName: "clearLabel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                title: Texts.t("clearCache")
                hint: Texts.t(pane.storage.cleared ? "cacheCleared" : "clearCacheHint")
                systemImage: "trash"
            }
            GlassButton {
                objectName: "clearButton"
                Layout.minimumWidth: 110
                text: Texts.t("clearCache")
                Accessible.name: text
                enabled: !pane.storage.clearing && pane.storage.measured && pane.storage.total > 0
                onClicked: pane.confirmClear = true
            }
        }
    }

    AppPopup {
        objectName: "clearConfirmation"
        parent: pane
        anchors.centerIn: parent
        modal: true
        // Takes the keyboard when it opens, so the question can be answered without a mouse.
        focus: true
        visible: pane.confirmClear
        onClosed: pane.confirmClear = false

        ColumnLayout {
            width: 320
            spacing: 10
            AppText {
                Layout.fillWidth: true
                text: Texts.t("clearCache")
                size: 14
                weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            AppText {
                Layout.fillWidth: true
                text: Texts.t("clearCacheConfirm")
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                GlassButton {
                    objectName: "cancelClear"
                    text: Texts.t("cancel")
                    Accessible.name: text
                    onClicked: pane.confirmClear = false
                }
                GlassButton {
                    objectName: "confirmClear"
                    text: Texts.t("clearCache")
                    Accessible.name: text
                    focus: true
                    onClicked: {
                        pane.confirmClear = false;
                        pane.storage.clear();
                    }
                }
            }
        }
    }
}
