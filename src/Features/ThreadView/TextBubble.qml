import QtQuick
import Vantik.DesignSystem
import Vantik.ThreadView

// A message's text bubble: the shape with its tail on the row's side, and a Copy menu on a
// right click, made on demand. The row puts its text inside, 14 in from the sides and 8 from the
// top, and says how large that text is.
Item {
    id: bubble
    objectName: "textBubble"

    property string body
    property bool outgoing: false
    property bool atRight: false
    property real maxWidth: 0
    property real textWidth: 0
    property real textHeight: 0
    readonly property bool rightToLeft: TextDirection.rightToLeft(body)
    readonly property font textFont: Typeface.font(13.5, Font.Normal)
    readonly property color textColor: outgoing ? "white" : AppPalette.text
    readonly property color selectionColor: Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.35)
    property ChatMenu copyMenu: null

    function closeMenu() {
        if (copyMenu)
            copyMenu.close()
    }

    implicitWidth: Math.min(textWidth + 28 + 1, maxWidth)
    implicitHeight: textHeight + 17

    BubbleShape {
        anchors.fill: parent
        radius: 18
        tailRadius: 6
        tailRight: bubble.atRight
        stops: bubble.outgoing ? AppPalette.bubbleOutgoing : []
        color: bubble.outgoing ? "transparent" : AppPalette.bubbleIncoming
        borderColor: bubble.outgoing ? "transparent" : AppPalette.bubbleIncomingBorder
        borderWidth: bubble.outgoing ? 0 : 1
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: {
            if (!bubble.copyMenu)
                bubble.copyMenu = copyMenuComponent.createObject(bubble)
            bubble.copyMenu.popup()
        }
    }
    Component {
        id: copyMenuComponent
        ChatMenu {
            ChatMenuItem {
                objectName: "copyItem"
                text: Texts.t("copy")
                onTriggered: ChatText.copy(bubble.body)
            }
        }
    }
}
