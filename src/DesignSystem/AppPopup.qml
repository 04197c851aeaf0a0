import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// A floating panel (a popover): the surface with a hairline border and a shadow. Popups do not
// inherit the window's direction, so this one re-applies the interface language's direction and
// the application font to its content.
//
//   AppPopup { parent: anchorItem; y: anchorItem.height + 4; ChoiceList { ... } }
T.Popup {
    id: popup

    padding: 0
    margins: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    AppFont.size: 13

    contentItem: Item {
        LayoutMirroring.enabled: AppEnvironment.rightToLeft
        LayoutMirroring.childrenInherit: true
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.leftMargin: -1
            anchors.rightMargin: -1
            anchors.bottomMargin: -3
            radius: 11
            color: Qt.rgba(0, 0, 0, AppPalette.dark ? 0.45 : 0.12)
        }
        Panel {
            anchors.fill: parent
            radius: 10
        }
    }
}
