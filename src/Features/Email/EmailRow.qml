import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Email

// One thread of the mailbox list: who it is with (and how many more), when it last moved, its
// subject, a preview of the last message, up to three of the mailbox's own labels, the unread
// dot and the star. Passive but for the star: the list selects; the menu is the list's. Server
// texts are isolated in their own direction, whatever the row's.
RowLayout {
    id: row

    property string threadId
    property bool reduceMotion: false
    property string name
    property string email
    property int more: 0
    property string subject
    property string preview
    property var lastMessageAt
    property bool unread: false
    property bool starred: false
    // The counterpart's name as it stands (else its address) for the avatar; `name` is trimmed.
    property string avatarName
    property var labels: []
    // The width the row will have, when its holder knows it before the row is laid out.
    property real fullWidth: width

    signal starClicked()

    spacing: 11

    Item {
        id: avatar
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Layout.leftMargin: 4
        implicitWidth: 38
        implicitHeight: 38
        AvatarView {
            reduceMotion: row.reduceMotion
            anchors.fill: parent
            size: 38
            kind: AvatarView.Visitor
            name: row.avatarName !== "" ? ServerText.line(row.avatarName) : undefined
            email: row.email !== "" ? row.email : undefined
        }
        Rectangle {
            objectName: "unreadDot"
            visible: row.unread
            width: 9
            height: 9
            radius: 4.5
            x: LayoutMirroring.enabled ? parent.width - width + 3 : -3
            y: -1
            color: AppPalette.brand
            border.width: 1.5
            border.color: AppPalette.surface
        }
    }

    ColumnLayout {
        id: texts
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        Layout.rightMargin: 4
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppText {
                objectName: "rowName"
                Layout.fillWidth: true
                text: row.name !== "" ? EmailLook.isolated(ServerText.line(row.name)) : Texts.t("emailNoSubject")
                textFormat: Text.PlainText
                size: 13
                weight: row.unread ? Font.Bold : Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "rowMore"
                visible: row.more > 0
                text: EmailLook.more(row.more)
                size: 11
                color: AppPalette.text3
            }
            AppText {
                objectName: "rowStamp"
                Layout.leftMargin: 4
                visible: text !== ""
                text: EmailLook.stamp(row.lastMessageAt, EmailLook.now)
                size: 11
                color: row.unread ? AppPalette.brand : AppPalette.text3
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppText {
                objectName: "rowSubject"
                Layout.fillWidth: true
                text: row.subject !== "" ? EmailLook.isolated(ServerText.line(row.subject)) : Texts.t("emailNoSubject")
                textFormat: Text.PlainText
                size: 12.5
                weight: row.unread ? Font.DemiBold : Font.Normal
                color: AppPalette.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            BorderlessButton {
                objectName: "rowStar"
                symbol: row.starred ? "star.fill" : "star"
                symbolSize: 11
                color: row.starred ? EmailLook.starYellow(AppPalette.dark) : AppPalette.text3
                toolTipText: Texts.t("emailStar")
                Accessible.name: row.starred ? Texts.t("emailUnstar") : Texts.t("emailStar")
                onClicked: row.starClicked()
            }
        }

        AppText {
            id: preview
            objectName: "rowPreview"
            Layout.fillWidth: true
            // Its wrapped height, known before the layout gives it its width: the list places
            // the rows below by this row's first height and does not move them again.
            Layout.preferredHeight: wrapped.implicitHeight
            visible: row.preview !== ""
            text: EmailLook.isolated(ServerText.lines(row.preview))
            textFormat: Text.PlainText
            size: 11.5
            color: AppPalette.text2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2

            AppText {
                id: wrapped
                visible: false
                width: Math.max(0, row.fullWidth - avatar.Layout.leftMargin - avatar.implicitWidth - row.spacing -
                                   texts.Layout.rightMargin)
                text: preview.text
                size: preview.size
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }

        Row {
            objectName: "rowLabels"
            Layout.topMargin: 2
            visible: row.labels.length > 0
            spacing: 4
            Repeater {
                model: row.labels
                Chip {
                    required property string modelData
                    text: ServerText.name(modelData)
                    foreground: AppPalette.text2
                    background: AppPalette.elevated
                }
            }
        }
    }
}
