import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The main window's shell: the sidebar column beside the detail column, which holds the
// current section's list pane (340 wide) and its detail pane with the banners above it, and
// the call cards in the bottom trailing corner. It owns the session's feature models
// (ShellPages); the sidebar and the detail column are built afresh for each session key.
// While nobody is signed in it shows an empty sidebar and the background.
Item {
    id: shell

    // The application model (AppModel), from the shell's root view.
    required property AppModel app
    objectName: "shellView"
    // The desktop's setting that asks for less motion: the call cards and every section get it.
    property bool reduceMotion: false

    readonly property alias session: session
    readonly property bool live: shell.app.session.signedIn && session.pages !== null
    readonly property alias sidebar: sidebarLoader.item
    readonly property alias detail: detailLoader.item

    ShellPages {
        id: session
        app: shell.app
        onPagesChanged: shell.renew()
    }

    function renew() {
        sidebarLoader.active = false;
        detailLoader.active = false;
        sidebarLoader.active = true;
        detailLoader.active = true;
    }

    // Leaving the screen (the window closed to the tray or hidden, or this shell replaced) ends
    // the loops of the feature models; coming back builds them afresh, and they start as their
    // views ask.
    readonly property bool onScreen: Window.window ? Window.window.visible : true
    onOnScreenChanged: {
        if (onScreen)
            session.resume();
        else
            session.stop();
    }
    Component.onDestruction: session.stop()

    // The first frame that shows the session's section (the inbox once its first rows are in)
    // tells the frame that the launch's own work is done.
    property bool contentDrawn: false
    FrameWaiter {
        window: shell.Window.window
        waiting: !shell.contentDrawn && shell.live && shell.detail !== null
                 && (ShellRoutes.page(shell.app.navigation.route) !== "inbox" || !session.pages.inbox.loading)
        onDrawn: {
            shell.contentDrawn = true;
            ShellActions.contentShown();
        }
    }

    // The sidebar's width: 240 to begin with, 210 to 300 by dragging the divider.
    property real sidebarWidth: 240

    RowLayout {
        id: split
        objectName: "shellSplit"
        anchors.fill: parent
        spacing: 0

        Item {
            id: sidebarColumn
            objectName: "sidebarColumn"
            Layout.fillHeight: true
            Layout.preferredWidth: shell.sidebarWidth

            Rectangle {
                anchors.fill: parent
                color: AppPalette.surface2
                visible: shell.live
            }
            Loader {
                id: sidebarLoader
                anchors.fill: parent
                active: true
                sourceComponent: shell.live ? sidebarComponent : null
            }
        }

        Rectangle {
            objectName: "sidebarDivider"
            Layout.fillHeight: true
            implicitWidth: 1
            color: AppPalette.line

            MouseArea {
                anchors.fill: parent
                anchors.leftMargin: -3
                anchors.rightMargin: -3
                cursorShape: Qt.SplitHCursor
                property real startX: 0
                property real startWidth: 0
                onPressed: mouse => {
                    startX = mapToItem(shell, mouse.x, 0).x;
                    startWidth = shell.sidebarWidth;
                }
                onPositionChanged: mouse => {
                    if (!pressed)
                        return;
                    const moved = mapToItem(shell, mouse.x, 0).x - startX;
                    const wider = shell.LayoutMirroring.enabled ? -moved : moved;
                    shell.sidebarWidth = Math.max(210, Math.min(300, startWidth + wider));
                }
            }
        }

        Item {
            id: detailColumn
            objectName: "detailColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                anchors.fill: parent
                color: AppPalette.appBackground
            }
            Loader {
                id: detailLoader
                anchors.fill: parent
                active: true
                sourceComponent: shell.live ? detailComponent : null
            }
        }
    }

    IncomingCallCard {
        app: shell.app
        objectName: "incomingCallCard"
        visible: shell.live
        reduceMotion: shell.reduceMotion
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
    }

    Component {
        id: sidebarComponent
        SidebarView {
            app: shell.app
            reduceMotion: shell.reduceMotion
        }
    }

    Component {
        id: detailComponent
        RowLayout {
            objectName: "detailRow"
            spacing: 0

            PageList {
                app: shell.app
                objectName: "pageList"
                Layout.preferredWidth: 340
                Layout.maximumWidth: 340
                Layout.minimumWidth: 340
                Layout.fillHeight: true
                route: shell.app.navigation.route
                pages: session.pages
                reduceMotion: shell.reduceMotion
            }
            Rectangle {
                Layout.fillHeight: true
                implicitWidth: 1
                color: AppPalette.line
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                ShellBanners {
                    app: shell.app
                    reduceMotion: shell.reduceMotion
                    objectName: "shellBanners"
                    Layout.fillWidth: true
                }
                PageDetail {
                    app: shell.app
                    objectName: "pageDetail"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    route: shell.app.navigation.route
                    pages: session.pages
                    reduceMotion: shell.reduceMotion
                }
            }
        }
    }
}
