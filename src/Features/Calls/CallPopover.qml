import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Calls

// The dark popover of the call panels, in the interface language's direction whatever the
// system appearance.
T.Popup {
    id: popover

    padding: 0
    margins: 8
    modal: false
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    AppFont.size: 13

    contentItem: Item {
        LayoutMirroring.enabled: AppEnvironment.rightToLeft
        LayoutMirroring.childrenInherit: true
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
    background: Item {
        SoftShadow {
            anchors.fill: parent
            radius: 12
            blur: 18
            offsetY: 8
            color: Qt.rgba(0, 0, 0, 0.35)
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: CallLook.popover
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }
    }
}
