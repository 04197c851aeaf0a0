import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// A pull-down menu in the application's colours; it re-applies the interface direction,
// which popups do not inherit.
T.Menu {
    id: menu

    implicitWidth: Math.max(220, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 5
    margins: 0
    overlap: 1
    AppFont.size: 13

    delegate: CommandItem {}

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

    background: Rectangle {
        color: AppPalette.elevated
        border.color: AppPalette.lineStrong
        border.width: 1
        radius: 7
    }
}
