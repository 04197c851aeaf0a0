import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Contacts

// The top of a profile: avatar, name, company · e-mail · phone, up to four tags, the e-mail
// and open-conversation buttons, then four figures (conversations, calls, first seen, last
// update), "—" for what has not arrived.
Panel {
    id: card
    objectName: "contactHeader"

    required property ContactsModel model
    property bool reduceMotion: false
    required property var item
    required property var contact

    readonly property string subtitle: ContactLook.subtitle(contact)
    readonly property var tags: ContactLook.headerTags(contact)
    readonly property var profile: item.profile ?? null

    radius: 12
    implicitHeight: column.implicitHeight + 40

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        anchors.topMargin: 20
        anchors.bottomMargin: 20
        spacing: 18

        RowLayout {
            Layout.fillWidth: true
            spacing: 18
            AvatarView {
                reduceMotion: card.reduceMotion
                name: ServerText.line(card.item.name)
                email: card.contact.email
                os: card.profile && card.profile.device ? card.profile.device.os : undefined
                countryCode: card.profile && card.profile.geo ? card.profile.geo.countryCode : undefined
                imageURL: card.contact.avatarUrl
                size: 76
                kind: AvatarView.Visitor
                faceless: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                AppText {
                    id: nameText
                    objectName: "profileName"
                    Layout.fillWidth: true
                    // A long name wraps over a few lines at most; only what they show is laid
                    // out, at the width the layout gave (see the subtitle).
                    property real fitWidth: 0
                    onWidthChanged: Qt.callLater(() => nameText.fitWidth = nameText.width)
                    text: ContactLook.fitted(ServerText.name(card.item.name), font, fitWidth, 3)
                    size: 22
                    weight: Font.Bold
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }
                TextEdit {
                    objectName: "profileSubtitle"
                    Layout.fillWidth: true
                    visible: card.subtitle !== ""
                    id: subtitleText
                    // Three lines at most, like the name. The width is taken after the layout
                    // that sets it: a height changed while it places its items is not seen.
                    property real fitWidth: 0
                    onWidthChanged: Qt.callLater(() => subtitleText.fitWidth = subtitleText.width)
                    text: ContactLook.fitted(ServerText.line(card.subtitle), font, fitWidth, 3)
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    horizontalAlignment: TextEdit.AlignLeft
                    color: AppPalette.text2
                    selectionColor: AppPalette.selected
                    selectedTextColor: AppPalette.text
                    AppFont.size: 13
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Row {
                    Layout.topMargin: 4
                    visible: card.tags.length > 0
                    spacing: 6
                    Repeater {
                        model: card.tags
                        Chip {
                            required property string modelData
                            text: ServerText.name(modelData)
                            foreground: AppPalette.brand
                            background: AppPalette.brandSoft
                        }
                    }
                }
            }
            RowLayout {
                Layout.leftMargin: 8
                spacing: 8
                GlassButton {
                    objectName: "sendEmail"
                    visible: ContactLook.hasEmail(card.contact)
                    text: Texts.t("contactSendEmail")
                    symbol: "envelope"
                    controlSize: ControlSize.Large
                    onClicked: card.model.writeEmail()
                }
                ProminentButton {
                    objectName: "openLatest"
                    text: Texts.t("ccOpenConversation")
                    symbol: "bubble.left.and.bubble.right"
                    tint: AppPalette.brand
                    controlSize: ControlSize.Large
                    enabled: card.model.chatsLoaded && card.model.chats.count > 0
                    onClicked: card.model.openLatest()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            ContactStat {
                objectName: "statChats"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                value: card.model.chatsLoaded ? ContactLook.number(card.model.chats.count, AppEnvironment.language) : "\u2014"
                label: Texts.t("contactConversations")
                valueSize: 18
                foreground: AppPalette.brand
                color: AppPalette.brandSoft
            }
            ContactStat {
                objectName: "statCalls"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                // A history that could not be loaded is not "no calls".
                value: card.model.callsLoaded && card.model.callsError === "" ? ContactLook.number(card.model.calls.count, AppEnvironment.language) : "\u2014"
                label: Texts.t("contactCalls")
                valueSize: 18
                foreground: AppPalette.success
                color: AppPalette.successSoft
            }
            ContactStat {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                value: ContactLook.firstSeen(card.contact, AppEnvironment.language)
                label: Texts.t("firstSeen")
                valueSize: 14
                foreground: AppPalette.ai
                color: AppPalette.aiSoft
            }
            ContactStat {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                value: ContactLook.lastUpdate(card.contact, AppEnvironment.language)
                label: Texts.t("contactUpdated")
                valueSize: 14
                foreground: AppPalette.text
                color: AppPalette.elevated
            }
        }
    }
}
