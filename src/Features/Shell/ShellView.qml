import QtQuick
import QtQuick.Controls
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
    objectName: "shellView"

    readonly property alias session: session
    readonly property bool live: AppModel.session.signedIn && session.pages !== null
    readonly property alias sidebar: sidebarLoader.item
    readonly property alias detail: detailLoader.item

    ShellPages {
        id: session
        onPagesChanged: shell.renew()
    }

    function renew() {
        sidebarLoader.active = false;
        detailLoader.active = false;
        sidebarLoader.active = true;
        detailLoader.active = true;
    }

    Component.onDestruction: session.stop()

    SplitView {
        id: split
        objectName: "shellSplit"
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Rectangle {
            implicitWidth: 1
            color: AppPalette.line
        }

        Item {
            id: sidebarColumn
            objectName: "sidebarColumn"
            SplitView.minimumWidth: 210
            SplitView.preferredWidth: 240
            SplitView.maximumWidth: 300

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

        Item {
            id: detailColumn
            objectName: "detailColumn"
            SplitView.fillWidth: true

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
        objectName: "incomingCallCard"
        visible: shell.live
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
    }

    Component {
        id: sidebarComponent
        SidebarView {}
    }

    Component {
        id: detailComponent
        RowLayout {
            objectName: "detailRow"
            spacing: 0

            PageList {
                objectName: "pageList"
                Layout.preferredWidth: 340
                Layout.maximumWidth: 340
                Layout.minimumWidth: 340
                Layout.fillHeight: true
                route: AppModel.navigation.route
                pages: session.pages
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
                    objectName: "shellBanners"
                    Layout.fillWidth: true
                }
                PageDetail {
                    objectName: "pageDetail"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    route: AppModel.navigation.route
                    pages: session.pages
                }
            }
        }
    }
}
