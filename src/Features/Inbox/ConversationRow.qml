import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Inbox

// One conversation of the inbox list: avatar with flag and status dot, name and stamp, the
// one-line preview, and the AI mark, priority chip and unread badge where they apply. Passive:
// the list selects and handles clicks.
RowLayout {
    id: row

    property string name
    property bool reduceMotion: false
    property string preview
    property var lastActivity
    property int unread: 0
    property bool highPriority: false
    property bool aiHandled: false
    property string status
    property var priority
    property var contactName
    property var contactEmail
    property var avatarUrl
    property var visitorOs
    property var countryCode

    spacing: 12

    Item {
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Layout.leftMargin: 2
        implicitWidth: 44
        implicitHeight: 44
        // Drawn once into an image of its own, with the flag and the dot that stand out of the
        // disc: a scrolling list moves one picture per row instead of the avatar's parts.
        Item {
            x: -4
            y: -4
            width: 52
            height: 52
            layer.enabled: true
            AvatarView {
                reduceMotion: row.reduceMotion
                x: 4
                y: 4
                name: row.contactName
                email: row.contactEmail
                imageURL: row.avatarUrl
                os: row.visitorOs
                countryCode: row.countryCode
                size: 44
                kind: AvatarView.Visitor
                presence: row.status
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.rightMargin: 2
        spacing: 3

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppText {
                objectName: "rowName"
                Layout.fillWidth: true
                text: ServerText.name(row.name)
                size: 13.5
                weight: row.unread >= 1 ? Font.Bold : Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "rowStamp"
                Layout.leftMargin: 4
                visible: text !== ""
                text: InboxText.stamp(row.lastActivity, InboxText.now)
                size: 11
                color: AppPalette.text3
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppText {
                Layout.fillWidth: true
                text: row.preview
                size: 12.5
                color: row.unread >= 1 ? AppPalette.text : AppPalette.text2
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                objectName: "aiMark"
                Layout.leftMargin: 4
                visible: row.aiHandled
                implicitWidth: sparkles.implicitWidth + 12
                implicitHeight: sparkles.implicitHeight + 5
                radius: height / 2
                color: AppPalette.aiSoft
                Symbol {
                    id: sparkles
                    anchors.centerIn: parent
                    name: "sparkles"
                    size: 9
                    color: AppPalette.ai
                }
            }
            Chip {
                objectName: "priorityChip"
                visible: row.highPriority
                text: visible ? InboxText.priorityLabel(row.priority) : ""
                foreground: AppPalette.danger
                background: AppPalette.dangerSoft
            }
            Rectangle {
                objectName: "unreadBadge"
                visible: row.unread >= 1
                implicitWidth: Math.max(20, badgeText.implicitWidth + 12)
                implicitHeight: 20
                radius: 6
                color: AppPalette.brand
                AppText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: InboxText.badge(row.unread)
                    size: 10.5
                    weight: Font.Bold
                    color: "white"
                }
            }
        }
    }
}
