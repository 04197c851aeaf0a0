import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Shell

// The column of banners above the detail pane: announcements, broadcasts, the update banner
// and the notifications-off banner, 6 apart. An empty column takes no height.
Item {
    id: column

    // The application model (AppModel), from the shell's root view.
    required property AppModel app
    // Banners come and go without the strip growing smoothly while the desktop asks for less motion.
    property bool reduceMotion: false

    readonly property alias list: banners

    implicitHeight: banners.hasAny ? stack.implicitHeight + 8 : 0
    clip: true

    Behavior on implicitHeight {
        objectName: "bannersGrow"
        enabled: !column.reduceMotion
        NumberAnimation {
            duration: 250
            easing.type: Easing.OutCubic
        }
    }

    ShellBannerList {
        id: banners
        app: column.app
    }

    ColumnLayout {
        id: stack
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 6

        Repeater {
            model: banners

            Banner {
                required property int index
                required property string key
                required severity
                required title
                required message
                required actionTitle
                required property bool withAction
                required property bool closable
                objectName: "banner:" + key
                Layout.fillWidth: true
                action: withAction ? (() => banners.act(index)) : null
                closeAction: closable ? (() => banners.close(index)) : null
            }
        }
    }
}
