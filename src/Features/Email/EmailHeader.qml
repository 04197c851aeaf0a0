import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The strip over the open thread: its subject, message count and participants, and the star,
// mark-unread, reply, reply-all and forward actions.
Item {
    id: header
    objectName: "emailThreadHeader"

    required property EmailModel model
    readonly property EmailReader thread: model.reader

    implicitHeight: glass.implicitHeight + 8

    Glass {
        id: glass
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        radius: 18
        implicitHeight: content.implicitHeight + 18

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 9
            anchors.bottomMargin: 9
            spacing: 12

            Rectangle {
                implicitWidth: 38
                implicitHeight: 38
                radius: 11
                color: AppPalette.brandSoft
                Symbol {
                    anchors.centerIn: parent
                    name: "envelope.fill"
                    size: 15
                    color: AppPalette.brand
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                AppText {
                    objectName: "emailThreadSubject"
                    Layout.fillWidth: true
                    text: header.thread.subject !== "" ? EmailLook.isolated(ServerText.lines(header.thread.subject)) : Texts.t("emailNoSubject")
                    textFormat: Text.PlainText
                    size: 14.5
                    weight: Font.Bold
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Chip {
                        objectName: "emailMessageCount"
                        visible: header.thread.messageCount >= 2
                        text: Texts.t("emailMessages", { count: EmailLook.count(header.thread.messageCount) })
                        foreground: AppPalette.text2
                        background: AppPalette.elevated
                    }
                    AppText {
                        objectName: "emailParticipants"
                        Layout.fillWidth: true
                        text: EmailLook.isolated(ServerText.line(header.thread.participants))
                        textFormat: Text.PlainText
                        size: 11.5
                        color: AppPalette.text2
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }

            GlassGroup {
                visible: header.thread.selectedId !== ""
                spacing: 6
                implicitWidth: actions.implicitWidth
                implicitHeight: actions.implicitHeight
                Row {
                    id: actions
                    spacing: 6
                    Repeater {
                        model: [
                            { name: "emailStarButton", symbol: header.thread.starred ? "star.fill" : "star",
                              help: header.thread.starred ? "emailUnstar" : "emailStar",
                              tint: header.thread.starred ? EmailLook.starYellow(AppPalette.dark) : AppPalette.text,
                              act: "star" },
                            { name: "emailUnreadButton", symbol: "envelope.badge",
                              help: "emailMarkUnread", tint: AppPalette.text, act: "unread" },
                            { name: "emailReplyButton", symbol: "arrowshape.turn.up.left",
                              help: "emailReply", tint: AppPalette.text, act: "reply" },
                            { name: "emailReplyAllButton", symbol: "arrowshape.turn.up.left.2",
                              help: "emailReplyAll", tint: AppPalette.text, act: "replyAll" },
                            { name: "emailForwardButton", symbol: "arrowshape.turn.up.right",
                              help: "emailForward", tint: AppPalette.text, act: "forward" }
                        ]
                        GlassButton {
                            required property var modelData
                            objectName: modelData.name
                            circular: true
                            symbol: modelData.symbol
                            controlSize: ControlSize.Large
                            contentItem: Item {
                                Symbol {
                                    anchors.centerIn: parent
                                    name: parent.parent.modelData.symbol
                                    size: 15
                                    color: parent.parent.modelData.tint
                                }
                            }
                            Accessible.name: Texts.t(modelData.help)
                            ToolTip.text: Texts.t(modelData.help)
                            ToolTip.visible: hovered
                            ToolTip.delay: 600
                            onClicked: {
                                const id = header.thread.selectedId
                                if (modelData.act === "star")
                                    header.model.toggleStar(id)
                                else if (modelData.act === "unread")
                                    header.model.setRead(id, false)
                                else
                                    header.model.reply.mode = modelData.act
                            }
                        }
                    }
                }
            }
        }
    }
}
