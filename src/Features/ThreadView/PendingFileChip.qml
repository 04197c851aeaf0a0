import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.ThreadView

// The file waiting to go with the next message: a thumbnail or the type's symbol, the name
// (its middle cut when long) and size, and a button that drops it.
Item {
    id: chip

    required property string name
    required property string mime
    required property var bytes
    signal remove

    readonly property bool picture: mime.startsWith("image/") && thumb.loaded
    readonly property bool audio: mime.startsWith("audio/")
    readonly property bool video: mime.startsWith("video/")
    readonly property string symbol: audio ? "waveform" : video ? "film" : "doc"

    implicitWidth: content.implicitWidth + 12
    implicitHeight: content.implicitHeight + 12

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: AppPalette.surface2
        border.width: 1
        border.color: AppPalette.line
    }

    RowLayout {
        id: content
        x: 6
        y: 6
        spacing: 10
        Item {
            implicitWidth: 44
            implicitHeight: 44
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: AppPalette.brandSoft
            }
            AttachmentImage {
                id: thumb
                objectName: "chipThumbnail"
                anchors.fill: parent
                radius: 12
                // A 44-point tile: the picture is decoded small, never whole.
                decodeSide: Math.ceil(44 * Screen.devicePixelRatio)
                visible: chip.picture
                bytes: chip.mime.startsWith("image/") ? chip.bytes : ""
            }
            Symbol {
                objectName: "chipSymbol"
                anchors.centerIn: parent
                visible: !chip.picture
                name: chip.symbol
                size: 18
                color: AppPalette.brand
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.maximumWidth: 280
            AppText {
                objectName: "chipName"
                Layout.maximumWidth: 280
                text: ServerText.name(chip.name)
                size: 12.5
                weight: Font.DemiBold
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            AppText {
                objectName: "chipSize"
                text: ChatText.fileSizeOf(chip.bytes)
                size: 11
                color: AppPalette.text3
            }
        }
        BorderlessButton {
            objectName: "chipRemove"
            symbol: "xmark"
            symbolSize: 10
            weight: Font.Bold
            color: AppPalette.text2
            onClicked: chip.remove()
        }
    }
}
