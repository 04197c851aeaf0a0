import QtQuick
import QtQuick.Controls
import Vantik.DesignSystem
import Vantik.Email

// The files of an outgoing mail as wrapping chips: state (uploading, staged, failed), name,
// size and a remove button. `remove(id)` is the owner's.
FlowLayout {
    id: strip
    objectName: "attachmentStrip"

    property var items
    property bool reduceMotion: false
    signal remove(string id)

    spacing: 6

    Repeater {
        model: strip.items
        Rectangle {
            id: chip
            required property var model
            readonly property string attachmentId: model.attachmentId
            readonly property string name: model.name
            readonly property string mime: model.mime
            readonly property var size: model.size
            readonly property string phase: model.state
            readonly property bool failed: phase === "failed"
            readonly property bool picture: mime.startsWith("image/")

            objectName: "attachment-" + name
            implicitWidth: row.implicitWidth + 18
            implicitHeight: row.implicitHeight + 10
            radius: height / 2
            color: AppPalette.surface2
            border.width: 1
            border.color: failed ? AppPalette.danger : AppPalette.line

            Row {
                id: row
                anchors.centerIn: parent
                spacing: 6
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    BusyWheel {
                        reduceMotion: strip.reduceMotion
                        anchors.fill: parent
                        visible: chip.phase === "uploading"
                        running: visible
                        padding: 0
                    }
                    Symbol {
                        anchors.centerIn: parent
                        visible: chip.phase !== "uploading"
                        name: chip.failed ? "exclamationmark.triangle.fill" : chip.picture ? "photo" : "doc"
                        size: 12
                        color: chip.failed ? AppPalette.danger : AppPalette.brand
                    }
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 180)
                    text: chip.name
                    textFormat: Text.PlainText
                    size: 11.5
                    weight: Font.DemiBold
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: EmailLook.fileSize(chip.size)
                    size: 10.5
                    color: AppPalette.text3
                }
                BorderlessButton {
                    objectName: "removeAttachment"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "xmark"
                    symbolSize: 8
                    weight: Font.Bold
                    color: AppPalette.text3
                    toolTipText: Texts.t("emailRemoveAttachment", { name: chip.name })
                    onClicked: strip.remove(chip.attachmentId)
                }
            }
        }
    }
}
