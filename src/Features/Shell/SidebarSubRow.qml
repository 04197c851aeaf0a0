import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// An inbox row of the sidebar: the symbol in the secondary colour, the title and its counter.
RowLayout {
    id: sub

    property string title
    property string icon
    property int badge: 0
    property color color: AppPalette.brand

    spacing: 9

    Item {
        Layout.topMargin: 1
        Layout.bottomMargin: 1
        implicitWidth: 18
        implicitHeight: 20

        Symbol {
            anchors.centerIn: parent
            name: sub.icon
            size: 11.5
            color: AppPalette.text2
        }
    }
    AppText {
        objectName: "subTitle"
        Layout.fillWidth: true
        text: sub.title
        size: 12.5
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    CountBadge {
        objectName: "subBadge"
        Layout.leftMargin: 6 - sub.spacing
        count: sub.badge
        color: sub.color
    }
}
