import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.CallCenter

// A menu of the desk in the application's colours; it re-applies the interface direction,
// which popups do not inherit. Escape and a press outside close it.
T.Menu {
    id: menu

    implicitWidth: Math.max(180, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 5
    margins: 8
    overlap: 1
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    AppFont.size: 13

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
        interactive: false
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
