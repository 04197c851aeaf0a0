import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The account menu: who is signed in and their presence line; the presence switches (with the
// schedule note while working hours keep the operator offline); the other workspaces; settings
// and signing out. It holds no state: every row follows the model.
ColumnLayout {
    id: menu

    // The application model (AppModel), from the shell's root view.
    property bool reduceMotion: false
    required property AppModel app

    required property AccountActions actions
    readonly property PresenceService presence: menu.app.live.presence
    readonly property bool offSchedule: presence !== null && presence.offScheduleReason !== ""

    signal close
    signal signOut

    width: 270
    spacing: 0

    // Header
    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 14
        spacing: 12

        AvatarView {
            reduceMotion: menu.reduceMotion
            name: menu.app.session.myName
            imageURL: menu.app.session.avatarUrl !== "" ? menu.app.session.avatarUrl : undefined
            size: 40
            kind: AvatarView.Operator
            presence: menu.app.session.myState
            faceless: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                objectName: "menuName"
                Layout.fillWidth: true
                text: menu.app.session.myName
                size: 14
                weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "menuEmail"
                Layout.fillWidth: true
                visible: menu.app.session.userEmail !== ""
                text: menu.app.session.userEmail
                size: 11.5
                color: AppPalette.text2
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "menuStatus"
                Layout.fillWidth: true
                text: menu.app.session.myStatusLine
                size: 11
                color: AppPalette.named(menu.actions.presenceColorName(menu.app.session.myState, menu.offSchedule))
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    MenuDivider {}

    // Presence
    ColumnLayout {
        objectName: "statusSection"
        Layout.fillWidth: true
        visible: menu.presence !== null
        spacing: 0

        MenuHeading {
            text: Texts.t("statusHeader")
        }

        Item {
            objectName: "scheduleNote"
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            visible: menu.offSchedule
            implicitHeight: note.implicitHeight + 20

            Rectangle {
                anchors.fill: parent
                radius: 10
                color: AppPalette.warningSoft
            }
            ColumnLayout {
                id: note
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    Symbol {
                        Layout.alignment: Qt.AlignTop
                        name: "clock.badge.exclamationmark"
                        size: 11.5
                        color: AppPalette.warning
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: Texts.t("scheduleOfflineNote")
                        size: 11.5
                        color: AppPalette.warning
                        wrapMode: Text.Wrap
                    }
                }
                ProminentButton {
                    objectName: "scheduleOff"
                    controlSize: ControlSize.Small
                    tint: AppPalette.warning
                    text: Texts.t("scheduleOffAction")
                    onClicked: menu.actions.scheduleOff()
                }
            }
        }

        AccountMenuRow {
            objectName: "onlineRow"
            reduceMotion: menu.reduceMotion
            Layout.fillWidth: true
            title: Texts.t("statusOnlineForVisitors")
            symbol: "circle.fill"
            tint: menu.offSchedule ? AppPalette.text3 : AppPalette.success
            checked: menu.presence !== null && !menu.presence.invisible
            onClicked: menu.actions.setInvisible(false)
        }
        AccountMenuRow {
            objectName: "invisibleRow"
            reduceMotion: menu.reduceMotion
            Layout.fillWidth: true
            title: Texts.t("statusInvisible")
            symbol: "eye.slash"
            tint: AppPalette.text2
            checked: menu.presence !== null && menu.presence.invisible
            onClicked: menu.actions.setInvisible(true)
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: Texts.t("statusInvisibleHint")
        }

        MenuDivider {}
    }

    // Workspaces
    ColumnLayout {
        objectName: "workspaceSection"
        Layout.fillWidth: true
        visible: menu.app.workspace.workspaces.count >= 2
        spacing: 0

        MenuHeading {
            text: Texts.t("workspace")
        }
        Repeater {
            model: menu.app.workspace.workspaces

            AccountMenuRow {
                reduceMotion: menu.reduceMotion
                required property string workspaceId
                required property string name
                required property string slug
                required property string logoUrl
                required property bool open
                objectName: "menuWorkspace:" + workspaceId
                Layout.fillWidth: true
                title: name !== "" ? name : (slug !== "" ? slug : workspaceId)
                tint: AppPalette.text2
                checked: open
                isWorkspace: true
                logoURL: logoUrl !== "" ? logoUrl : undefined
                onClicked: {
                    menu.close();
                    menu.actions.switchWorkspace(workspaceId);
                }
            }
        }
        MenuDivider {}
    }

    AccountMenuRow {
        objectName: "settingsRow"
        reduceMotion: menu.reduceMotion
        Layout.fillWidth: true
        title: Texts.t("tabSettings")
        symbol: "gearshape"
        tint: AppPalette.text2
        onClicked: {
            menu.close();
            ShellActions.showSettings();
        }
    }
    AccountMenuRow {
        objectName: "signOutRow"
        reduceMotion: menu.reduceMotion
        Layout.fillWidth: true
        Layout.bottomMargin: 6
        title: Texts.t("signOut")
        symbol: "rectangle.portrait.and.arrow.right"
        tint: AppPalette.danger
        textTint: AppPalette.danger
        onClicked: menu.signOut()
    }

    component MenuDivider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4
        implicitHeight: 1
        color: AppPalette.line
    }

    component MenuHeading: AppText {
        Layout.fillWidth: true
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 8
        Layout.bottomMargin: 2
        size: 11
        weight: Font.DemiBold
        color: AppPalette.text3
    }
}
