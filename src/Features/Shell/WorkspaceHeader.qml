import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The top of the sidebar: the open workspace's mark and name on glass, and the workspace
// switcher. A click refreshes the list from the backend and opens the menu at once with the
// list as it is; choosing another workspace asks the model to switch.
T.AbstractButton {
    id: header

    // The application model (AppModel), from the shell's root view.
    property bool reduceMotion: false
    required property AppModel app

    property bool open: false
    readonly property string title: header.app.workspace.isOpen && header.app.workspace.name !== "" ? header.app.workspace.name : Texts.t("appName")

    AccountActions {
        id: actions
        app: header.app
    }

    Accessible.name: header.title
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    onClicked: {
        actions.refreshWorkspaces();
        open = !open;
    }
    Keys.onReturnPressed: clicked()

    ToolTip.visible: hovered && !open
    ToolTip.delay: 600
    ToolTip.text: Texts.t("switchWorkspace")

    background: Item {
        Glass {
            anchors.fill: parent
            radius: 12
            interactive: true
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: header.down ? AppPalette.selected : AppPalette.hover
            visible: header.hovered || header.down
            opacity: 0.6
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: header.visualFocus ? 1 : 0
            border.color: AppPalette.brand
        }
    }

    contentItem: RowLayout {
        spacing: 10

        WorkspaceMark {
            reduceMotion: header.reduceMotion
            logoURL: header.app.workspace.isOpen && header.app.workspace.logoUrl !== "" ? header.app.workspace.logoUrl : undefined
            size: 28
        }
        AppText {
            objectName: "workspaceTitle"
            Layout.fillWidth: true
            text: header.title
            size: 14
            weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Symbol {
            name: "chevron.up.chevron.down"
            size: 9
            color: AppPalette.text3
        }
    }

    AppPopup {
        objectName: "workspaceMenu"
        parent: header
        x: header.mirrored ? header.width - width : 0
        y: header.height + 4
        width: Math.max(header.width, 240)
        visible: header.open
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
        onClosed: header.open = false
        onOpened: menuColumn.forceActiveFocus()

        ColumnLayout {
            id: menuColumn
            width: parent.width
            spacing: 2

            AppText {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 10
                Layout.bottomMargin: 2
                text: Texts.t("switchWorkspace")
                size: 11.5
                weight: Font.DemiBold
                color: AppPalette.text3
            }

            Repeater {
                model: header.app.workspace.workspaces

                ChoiceRow {
                    required property string workspaceId
                    required property string name
                    required property string slug
                    required property bool open
                    objectName: "workspace:" + workspaceId
                    reduceMotion: header.reduceMotion
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    focusPolicy: Qt.StrongFocus
                    choice: ({
                            "id": workspaceId,
                            "title": name !== "" ? name : (slug !== "" ? slug : workspaceId)
                        })
                    selected: open
                    onClicked: {
                        header.open = false;
                        actions.switchWorkspace(workspaceId);
                    }
                    Keys.onReturnPressed: clicked()
                }
            }

            Item {
                implicitHeight: 6
            }
        }
    }
}
