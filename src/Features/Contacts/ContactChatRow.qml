import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Contacts

// One conversation card's content: who answered (the AI or the operator), the status chip,
// the AI chip, the operator's name and the last message on one line; the stamp and the
// number of messages at the end.
RowLayout {
    id: row

    required property var chat
    property bool reduceMotion: false

    readonly property bool byAi: ContactLook.chatByAi(chat)
    readonly property var when: chat.updatedAt !== undefined ? chat.updatedAt : chat.createdAt
    readonly property var status: AppPalette.status(chat.status ?? "open")

    spacing: 14

    AvatarView {
        reduceMotion: row.reduceMotion
        name: row.chat.operatorName !== undefined ? row.chat.operatorName : Texts.t("aiReply")
        imageURL: row.chat.operatorAvatar
        size: 36
        kind: row.byAi ? AvatarView.Ai : AvatarView.Operator
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        RowLayout {
            spacing: 8
            Chip {
                text: ContactLook.statusLabel(row.chat.status, AppEnvironment.language)
                foreground: row.status.foreground
                background: row.status.background
            }
            Chip {
                visible: row.chat.handledByAi === true
                text: Texts.t("contactHandledByAi")
                systemImage: "sparkles"
                foreground: AppPalette.ai
                background: AppPalette.aiSoft
            }
            AppText {
                Layout.fillWidth: true
                visible: typeof row.chat.operatorName === "string" && row.chat.operatorName !== ""
                text: ServerText.name(row.chat.operatorName ?? "")
                size: 12.5
                weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        AppText {
            objectName: "chatPreview"
            Layout.fillWidth: true
            text: ServerText.line(ContactLook.chatPreview(row.chat))
            size: 13
            color: AppPalette.text2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    ColumnLayout {
        Layout.leftMargin: 8
        spacing: 3
        AppText {
            Layout.alignment: Qt.AlignRight
            visible: text !== ""
            text: ContactLook.stamp(row.when, AppEnvironment.language)
            size: 12
            color: AppPalette.text3
        }
        AppText {
            Layout.alignment: Qt.AlignRight
            visible: row.chat.messageCount !== undefined
            text: Texts.t("contactMessages", { n: ContactLook.number(row.chat.messageCount ?? 0, AppEnvironment.language) })
            size: 11.5
            color: AppPalette.text3
        }
    }
}
