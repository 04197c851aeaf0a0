import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The operator's own entry at the foot of the sidebar: avatar with presence, name and presence
// line on glass. A click opens the account menu above it; signing out asks first; a failed
// presence change shows an alert.
T.AbstractButton {
    id: corner

    // The application model (AppModel), from the shell's root view.
    property bool reduceMotion: false
    required property AppModel app

    property bool open: false
    readonly property alias actions: actions
    readonly property alias menuPopup: popup
    // The two questions, made when first asked.
    readonly property alias signOutDialog: confirmSignOut.item
    readonly property alias statusAlert: statusAlert.item

    AccountActions {
        id: actions
        app: corner.app
        onStatusErrorChanged: {
            if (statusError !== "")
                statusAlert.ask();
        }
    }

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    onClicked: open = !open
    Keys.onReturnPressed: clicked()

    ToolTip.visible: hovered && !open
    ToolTip.delay: 600
    Accessible.name: ToolTip.text
    ToolTip.text: corner.app.workspace.isOpen ? corner.app.session.myName + " \u2014 " + corner.app.workspace.name : corner.app.session.myName

    background: Item {
        Glass {
            anchors.fill: parent
            radius: 12
            interactive: true
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: corner.down ? AppPalette.selected : AppPalette.hover
            visible: corner.hovered || corner.down
            opacity: 0.6
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: corner.visualFocus ? 1 : 0
            border.color: AppPalette.brand
        }
    }

    contentItem: RowLayout {
        spacing: 10

        AvatarView {
            reduceMotion: corner.reduceMotion
            name: corner.app.session.myName
            imageURL: corner.app.session.avatarUrl !== "" ? corner.app.session.avatarUrl : undefined
            size: 30
            kind: AvatarView.Operator
            presence: corner.app.session.myState
            faceless: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1

            AppText {
                objectName: "cornerName"
                Layout.fillWidth: true
                text: corner.app.session.myName
                size: 12.5
                weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                objectName: "cornerStatus"
                Layout.fillWidth: true
                text: corner.app.session.myStatusLine
                size: 11
                color: AppPalette.text2
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Symbol {
            name: "chevron.up.chevron.down"
            size: 9
            color: AppPalette.text3
        }
    }

    AppPopup {
        id: popup
        objectName: "accountMenu"
        parent: corner
        x: corner.mirrored ? corner.width - width : 0
        y: -height - 6
        visible: corner.open
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
        onClosed: corner.open = false
        onAboutToShow: {
            if (menu.status === Loader.Null)
                menu.setSource(Qt.resolvedUrl("AccountMenu.qml"), { app: corner.app, actions: corner.actions, reduceMotion: corner.reduceMotion });
        }
        onOpened: menu.item.forceActiveFocus()

        // Made at the first opening, not with the window's first frame.
        Loader {
            id: menu
            Binding {
                target: menu.item
                when: menu.item !== null
                property: "reduceMotion"
                value: corner.reduceMotion
            }
            Connections {
                target: menu.item
                function onClose() { corner.open = false; }
                function onSignOut() {
                    corner.open = false;
                    confirmSignOut.ask();
                }
            }
        }
    }

    CornerAlert {
        id: confirmSignOut
        name: "signOutDialog"
        settings: ({
                title: Texts.t("signOut"),
                message: Texts.t("signOutConfirm"),
                confirmText: Texts.t("signOut"),
                cancelText: Texts.t("cancel"),
                destructive: true
            })
        Connections {
            target: confirmSignOut.item
            function onConfirmed() { actions.signOut(); }
        }
    }

    CornerAlert {
        id: statusAlert
        name: "statusAlert"
        settings: ({
                title: Texts.t("statusChangeFailed"),
                confirmText: Texts.t("ok")
            })
        Binding {
            target: statusAlert.item
            when: statusAlert.item !== null
            property: "message"
            value: actions.statusError
        }
        Connections {
            target: statusAlert.item
            function onClosed() { actions.statusError = ""; }
        }
    }

    // A question of the corner, read and made at its first asking, then kept.
    component CornerAlert: Loader {
        required property string name
        property var settings
        function ask() {
            if (status === Loader.Null)
                setSource(Qt.resolvedUrl("ShellAlert.qml"), Object.assign({ objectName: name }, settings));
            item.open();
        }
    }
}
