import QtQuick
import QtQuick.Controls.Basic
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Chat
import Vantik.ThreadView

// The header's menu of less frequent actions: priority, transfer to a member, unassign. It
// loads the workspace members when it comes on screen.
GlassButton {
    id: button

    required property ChatModel chat
    required property var conversation

    readonly property var priorities: ["low", "normal", "high", "urgent"]
    readonly property alias members: members
    readonly property alias menu: menu


    symbol: "ellipsis"
    circular: true
    controlSize: ControlSize.Large
    ToolTip.visible: hovered && !menu.visible
    ToolTip.text: Texts.t("conversationActions")
    onClicked: menu.open()

    MemberList {
        id: members
        chat: button.chat
        Component.onCompleted: load()
    }

    ChatMenu {
        id: menu
        y: button.height + 4

        ChatMenu {
            id: priorityMenu
            objectName: "priorityMenu"
            title: Texts.t("changePriority")
            Instantiator {
                model: button.priorities
                delegate: ChatMenuItem {
                    required property string modelData
                    objectName: "priority-" + modelData
                    text: ChatText.priorityLabel(modelData)
                    choice: true
                    marked: (button.chat.actions.priority || "normal") === modelData
                    onTriggered: button.chat.actions.setPriority(modelData)
                }
                onObjectAdded: (index, object) => priorityMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => priorityMenu.removeItem(object)
            }
        }
        ChatMenu {
            id: transferMenu
            objectName: "transferMenu"
            title: Texts.t("transferConversation")
            ChatMenuItem {
                visible: members.candidates.length === 0
                height: visible ? implicitHeight : 0
                enabled: false
                text: Texts.t("noResults")
            }
            Instantiator {
                model: members.candidates
                delegate: ChatMenuItem {
                    required property var modelData
                    text: modelData.name
                    choice: true
                    marked: button.chat.actions.assignedTo === modelData.userId
                    onTriggered: button.chat.actions.transfer(modelData.userId)
                }
                onObjectAdded: (index, object) => transferMenu.insertItem(index + 1, object)
                onObjectRemoved: (index, object) => transferMenu.removeItem(object)
            }
        }
        ChatMenuItem {
            objectName: "unassignItem"
            visible: !!button.conversation && typeof button.conversation.assignedTo === "string"
            height: visible ? implicitHeight : 0
            text: Texts.t("unassigned")
            onTriggered: button.chat.actions.unassign()
        }
    }
}
