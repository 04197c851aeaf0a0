import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model

// Banners, badges, the search field and empty states, driven by tst_controls.
Window {
    id: root
    width: 480
    height: 520
    visible: true
    color: AppPalette.appBackground

    property string title
    property string message
    property var actionTitle: undefined
    property bool withAction: false
    property bool withClose: false
    property int actions: 0
    property int closes: 0
    property int count: 0
    property var emptyMessage: undefined
    property alias search: search
    property alias banner: banner

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Banner {
            id: banner
            objectName: "banner"
            Layout.fillWidth: true
            severity: Severity.Warning
            title: root.title
            message: root.message
            actionTitle: root.actionTitle
            action: root.withAction ? () => root.actions++ : null
            closeAction: root.withClose ? () => root.closes++ : null
        }
        RowLayout {
            objectName: "badgeRow"
            spacing: 0
            CountBadge {
                objectName: "badge"
                count: root.count
            }
            Rectangle {
                objectName: "afterBadge"
                implicitWidth: 10
                implicitHeight: 10
            }
        }
        SearchField {
            id: search
            objectName: "search"
            Layout.preferredWidth: 240
            prompt: "Search"
        }
        EmptyState {
            objectName: "empty"
            systemImage: "tray"
            title: "Nothing here"
            message: root.emptyMessage
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
