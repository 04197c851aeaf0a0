import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat
import Vantik.ThreadView

// The open conversation's details: who writes from where on what, its status, priority,
// assignee and first visit, its tags and its internal notes. Every change is one operation
// of the conversation model; the members are loaded once each time the panel comes on screen.
ScrollView {
    id: panel

    required property ChatModel chat
    property bool reduceMotion: false

    readonly property var conversation: chat.conversation
    readonly property bool loaded: conversation !== null && conversation !== undefined
    readonly property var profile: chat.details.profile
    readonly property string userId: chat.userId
    readonly property string accountAvatar: chat.actions.userAvatar
    readonly property alias members: members
    readonly property var contacts: loaded && conversation.contacts ? conversation.contacts : ({})

    readonly property var statusChoices: ["open", "pending", "resolved"].map(id => ({
        id: id, title: ChatText.statusLabel(id), dot: AppPalette.status(id).foreground
    }))
    readonly property var priorityChoices: ["low", "normal", "high", "urgent"].map(id => ({
        id: id, title: ChatText.priorityLabel(id), dot: AppPalette.priority(id).foreground
    }))
    readonly property var assigneeChoices: {
        members.count
        return members.assigneeChoices(userId, accountAvatar, Texts.t("unassigned"), Texts.t("you")).map(c =>
            c.id === "__nobody__" ? Object.assign({ tint: AppPalette.text3 }, c) : c)
    }
    readonly property string location: {
        const geo = profile ? profile.geo : null
        if (!geo)
            return ""
        const place = ChatText.place(ServerText.name(geo.city ?? ""), ServerText.name(geo.country ?? ""))
        if (place === "")
            return ""
        const flag = ChatText.flag(geo.countryCode)
        return flag !== "" ? flag + " " + place : place
    }
    readonly property string device: {
        const d = profile ? profile.device : null
        return d ? ChatText.joinDot([d.os, d.browser, d.device].map(part => ServerText.name(part ?? ""))) : ""
    }


    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AsNeeded

    MemberList {
        id: members
        chat: panel.chat
        Component.onCompleted: load()
    }

    ColumnLayout {
        width: panel.availableWidth - 36
        x: 18
        spacing: 18

        Item { implicitHeight: 0 }

        BusyWheel {
            objectName: "detailsSpinner"
            reduceMotion: panel.reduceMotion
            visible: !panel.loaded
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }

        // Contact.
        ColumnLayout {
            objectName: "contactSection"
            visible: panel.loaded
            Layout.fillWidth: true
            spacing: 12
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                AvatarView {
                    reduceMotion: panel.reduceMotion
                    Layout.alignment: Qt.AlignHCenter
                    size: 64
                    kind: AvatarView.Visitor
                    name: typeof panel.contacts.name === "string" ? ServerText.line(panel.contacts.name) : panel.contacts.name
                    email: panel.contacts.email
                    imageURL: panel.contacts.avatarUrl
                    os: panel.loaded ? panel.conversation.visitorOs : undefined
                    countryCode: panel.loaded ? panel.conversation.visitorCountryCode : undefined
                }
                AppText {
                    objectName: "detailsTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: ServerText.name(panel.chat.title)
                    size: 15
                    weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                TextEdit {
                    objectName: "contactEmail"
                    visible: typeof panel.contacts.email === "string" && panel.contacts.email !== ""
                    Layout.fillWidth: true
                    horizontalAlignment: TextEdit.AlignHCenter
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    text: ServerText.name(panel.contacts.email || "")
                    font: Typeface.font(12, Font.Normal)
                    color: AppPalette.text2
                    wrapMode: TextEdit.WrapAnywhere
                }
            }
            SectionLabel { text: Texts.t("contactInfo") }
            // A positioner, not a layout: a layout left the rows at heights they had while the
            // panel was still narrower (rows overlapped in a freshly opened floating panel).
            Column {
                Layout.fillWidth: true
                spacing: 12
                FactRow {
                    objectName: "locationFact"
                    width: parent.width
                    visible: panel.location !== ""
                    systemImage: "mappin.and.ellipse"
                    text: panel.location
                }
                FactRow {
                    objectName: "deviceFact"
                    width: parent.width
                    visible: panel.device !== ""
                    systemImage: "desktopcomputer"
                    text: panel.device
                }
                FactRow {
                    width: parent.width
                    visible: typeof panel.contacts.visitorCode === "string" && panel.contacts.visitorCode !== ""
                    systemImage: "number"
                    text: ServerText.name(panel.contacts.visitorCode || "")
                    selectable: true
                }
            }
        }
        Rectangle { visible: panel.loaded; Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.line }

        // Conversation.
        ColumnLayout {
            id: conversationSection
            objectName: "conversationSection"
            visible: panel.loaded
            Layout.fillWidth: true
            spacing: 10
            readonly property string status: panel.loaded ? panel.conversation.status : ""
            readonly property var priority: panel.loaded ? panel.conversation.priority : undefined
            readonly property var assignee: panel.loaded ? panel.conversation.assignedTo : undefined
            SectionLabel { text: Texts.t("conversationInfo") }
            ChoiceField {
                objectName: "statusField"
                reduceMotion: panel.reduceMotion
                Layout.fillWidth: true
                label: Texts.t("status")
                value: ChatText.statusLabel(conversationSection.status)
                valueColor: AppPalette.status(conversationSection.status).foreground
                leading: ({ id: "", title: "", dot: AppPalette.status(conversationSection.status).foreground })
                choices: panel.statusChoices
                selected: conversationSection.status
                disabled: panel.chat.actions.busy
                onPick: id => panel.chat.actions.setStatus(id)
            }
            ChoiceField {
                objectName: "priorityField"
                reduceMotion: panel.reduceMotion
                Layout.fillWidth: true
                label: Texts.t("priority")
                value: ChatText.priorityLabel(conversationSection.priority)
                valueColor: AppPalette.priority(conversationSection.priority || "").foreground
                leading: ({ id: "", title: "", dot: AppPalette.priority(conversationSection.priority || "").foreground })
                choices: panel.priorityChoices
                selected: conversationSection.priority || "normal"
                disabled: panel.chat.actions.busy
                onPick: id => panel.chat.actions.setPriority(id)
            }
            ChoiceField {
                objectName: "assigneeField"
                reduceMotion: panel.reduceMotion
                Layout.fillWidth: true
                label: Texts.t("assignee")
                value: panel.chat.actions.assigneeName
                valueColor: AppPalette.text
                leading: {
                    members.count
                    return members.assigneeChoice(conversationSection.assignee, panel.userId, panel.accountAvatar) || null
                }
                choices: panel.assigneeChoices
                selected: typeof conversationSection.assignee === "string" ? conversationSection.assignee : "__nobody__"
                searchable: members.count >= 9
                disabled: panel.chat.actions.busy
                onPick: id => id === "__nobody__" ? panel.chat.actions.unassign() : panel.chat.actions.transfer(id)
            }
            InfoRow {
                objectName: "firstSeen"
                Layout.fillWidth: true
                label: Texts.t("firstSeen")
                value: ChatText.firstSeen(panel.loaded ? panel.conversation.createdAt : undefined)
                valueColor: AppPalette.text
            }
        }
        Rectangle { visible: panel.loaded; Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.line }

        DetailsTags {
            visible: panel.loaded
            Layout.fillWidth: true
            chat: panel.chat
            tags: panel.loaded && panel.conversation.tags ? panel.conversation.tags : []
        }
        Rectangle { visible: panel.loaded; Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.line }

        DetailsNotes {
            reduceMotion: panel.reduceMotion
            Layout.fillWidth: true
            chat: panel.chat
        }

        Item { implicitHeight: 0 }
    }
}
