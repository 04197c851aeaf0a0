import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Contacts

// One call card's content: the kind on a tile (red when not answered), the title with the
// direction, outcome and recording chips, the agent and times; the stamp at the end.
RowLayout {
    id: row

    required property var call
    property bool recorded: false

    readonly property bool missed: ContactLook.missed(call.state)
    readonly property bool video: ContactLook.video(call.callType)
    readonly property string direction: ContactLook.directionKey(call.direction)

    spacing: 14

    Rectangle {
        implicitWidth: 36
        implicitHeight: 36
        radius: 10
        color: row.missed ? AppPalette.dangerSoft : AppPalette.successSoft
        Symbol {
            anchors.centerIn: parent
            name: row.video ? "video.fill" : "phone.fill"
            size: 14
            color: row.missed ? AppPalette.danger : AppPalette.success
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        RowLayout {
            spacing: 8
            AppText {
                text: Texts.t(row.video ? "videoCall" : "voiceCall")
                size: 13.5
                weight: Font.DemiBold
            }
            Chip {
                visible: row.direction !== ""
                text: row.direction !== "" ? Texts.t(row.direction) : ""
                foreground: AppPalette.text2
                background: AppPalette.elevated
            }
            Chip {
                objectName: "callOutcome"
                text: Texts.t(row.missed ? "ccStateMissed" : "callStateEnded")
                foreground: row.missed ? AppPalette.danger : AppPalette.success
                background: row.missed ? AppPalette.dangerSoft : AppPalette.successSoft
            }
            Chip {
                objectName: "recordingChip"
                visible: row.recorded
                text: Texts.t("callRecorded")
                systemImage: "record.circle"
                foreground: AppPalette.ai
                background: AppPalette.aiSoft
            }
        }
        AppText {
            objectName: "callDetails"
            Layout.fillWidth: true
            text: ContactLook.callDetails(row.call, AppEnvironment.language)
            size: 12.5
            color: AppPalette.text2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    AppText {
        Layout.leftMargin: 8
        visible: text !== ""
        text: ContactLook.stamp(row.call.createdAt, AppEnvironment.language)
        size: 12
        color: AppPalette.text3
    }
}
