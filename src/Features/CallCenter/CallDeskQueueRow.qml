import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.CallCenter

// One waiting call: the caller's avatar with the channel badge, the rank, the name, the
// priority chip and the subject or page, and the live wait pill.
RowLayout {
    id: row

    property string name
    property bool reduceMotion: false
    property string detail
    property int rank: 0
    property var priority
    property bool isVideo: false
    property string waitText
    property string waitLevel: "success"
    property var call

    spacing: 12

    Item {
        implicitWidth: 42
        implicitHeight: 42
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Layout.leftMargin: 4
        // Drawn once into an image of its own with the channel badge that stands out of the
        // disc: a scrolling queue moves one picture per row instead of the avatar's parts.
        Item {
            x: -4
            y: -4
            width: 50
            height: 50
            layer.enabled: true
            CallerAvatar {
                reduceMotion: row.reduceMotion
                x: 4
                y: 4
                width: 42
                height: 42
                size: 42
                call: row.call
            }
            Rectangle {
                x: 4 + 42 - width + 4
                y: 4 + 42 - height + 4
                width: 18
                height: 18
                radius: 6
                color: AppPalette.brand
                border.color: AppPalette.surface
                border.width: 2
                Symbol {
                    anchors.centerIn: parent
                    name: row.isVideo ? "video.fill" : "phone.fill"
                    size: 8.5
                    color: "white"
                }
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Row {
            id: firstLine
            Layout.fillWidth: true
            spacing: 6
            AppText {
                id: rankText
                anchors.verticalCenter: parent.verticalCenter
                text: CallDeskLook.rank(row.rank, AppEnvironment.language)
                size: 11.5
                weight: Font.Bold
                color: AppPalette.text3
            }
            AppText {
                objectName: "queueName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, firstLine.width - rankText.width - (chip.visible ? chip.width + 6 : 0) - 6)
                text: ServerText.name(row.name)
                size: 13.5
                weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Chip {
                id: chip
                readonly property string mark: CallDeskLook.priority(row.priority, AppEnvironment.language)
                anchors.verticalCenter: parent.verticalCenter
                visible: mark !== ""
                text: mark
                foreground: AppPalette.danger
                background: AppPalette.dangerSoft
            }
        }
        AppText {
            objectName: "queueDetail"
            Layout.fillWidth: true
            visible: row.detail !== ""
            text: ServerText.name(row.detail)
            size: 12
            color: AppPalette.text2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    CallDeskWaitPill {
        objectName: "waitPill"
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        level: row.waitLevel
        text: row.waitText
    }
}
