import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// A menu in the application's colours (light and dark), with check marks and submenu arrows;
// it re-applies the interface direction, which popups do not inherit.
T.Menu {
    id: menu

    implicitWidth: Math.max(200, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 5
    margins: 8
    overlap: 1
    AppFont.size: 13

    delegate: ChatMenuItem {}

    contentItem: ListView {
        LayoutMirroring.enabled: AppEnvironment.rightToLeft
        LayoutMirroring.childrenInherit: true
        implicitHeight: contentHeight
        implicitWidth: {
            let widest = 0
            for (let i = 0; i < count; ++i) {
                const item = menu.itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return widest
        }
        model: menu.contentModel
        interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > menu.height : false
        clip: true
        currentIndex: menu.currentIndex
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -3
            radius: 9
            color: Qt.rgba(0, 0, 0, AppPalette.dark ? 0.45 : 0.12)
        }
        Panel {
            anchors.fill: parent
            radius: 8
        }
    }
}
