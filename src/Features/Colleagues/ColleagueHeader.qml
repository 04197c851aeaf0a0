import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model

// Who the thread is with: the avatar with its presence dot, the name and role, the presence
// and the e-mail address (always left to right).
RowLayout {
    id: header

    required property var peer
    property bool reduceMotion: false
    required property string presenceText
    required property string presenceTone
    readonly property bool hasEmail: typeof peer.email === "string" && peer.email !== ""

    spacing: 10

    AvatarView {
        reduceMotion: header.reduceMotion
        size: 32
        kind: AvatarView.Operator
        name: header.peer.name
        imageURL: header.peer.avatarUrl
        presence: header.peer.presence
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppText {
                objectName: "peerName"
                Layout.fillWidth: implicitWidth > width
                Layout.maximumWidth: implicitWidth
                text: ServerText.name(header.peer.name || "")
                textFormat: Text.PlainText
                size: 13.5
                weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Chip {
                objectName: "roleChip"
                visible: text !== ""
                text: header.peer.roleLabel || ""
                foreground: AppPalette.text2
                background: AppPalette.elevated
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 5
            Rectangle {
                objectName: "presenceDot"
                implicitWidth: 7
                implicitHeight: 7
                radius: 3.5
                color: AppPalette[header.presenceTone]
            }
            AppText {
                objectName: "presenceLabel"
                text: header.presenceText
                size: 11
                color: AppPalette.text2
                maximumLineCount: 1
            }
            // The dot between the presence and the address, placed by the row on either side.
            AppText {
                objectName: "emailSeparator"
                visible: header.hasEmail
                text: "\u00b7"
                size: 11
                color: AppPalette.text3
                Accessible.ignored: true
            }
            // The address reads left to right in every language; it can be selected and copied.
            Item {
                visible: header.hasEmail
                // The text's own width: the field's implicit width follows the width it is given.
                implicitWidth: Math.ceil(email.contentWidth) + 2
                implicitHeight: email.contentHeight
                clip: true
                TextEdit {
                    id: email
                    objectName: "peerEmail"
                    anchors.fill: parent
                    LayoutMirroring.enabled: false
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    text: header.hasEmail ? header.peer.email : ""
                    font: Typeface.font(11, Font.Normal)
                    color: AppPalette.text3
                    horizontalAlignment: TextEdit.AlignLeft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: header.hasEmail ? header.peer.email : ""
                }
            }
            Item { Layout.fillWidth: true }
        }
    }
}
