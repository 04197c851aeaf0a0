import QtQuick
import Vantik.DesignSystem

// Two flagged avatars of one country and the same flag drawn as plain text, on the surface
// colour the flag's badge has; driven by tst_avatar_flag.
Window {
    id: root
    width: 360
    height: 140
    visible: true
    color: AppPalette.surface

    property var country: "TR"
    property real size: 48
    property bool rtl: false

    Item {
        anchors.fill: parent
        LayoutMirroring.enabled: root.rtl
        LayoutMirroring.childrenInherit: true

        AvatarView { objectName: "first"; x: 20; y: 20; size: root.size; countryCode: root.country; os: "Mac" }
        AvatarView { objectName: "second"; x: 120; y: 20; size: root.size; countryCode: root.country }
        Text {
            objectName: "reference"
            x: 240
            y: 30
            text: AvatarStyle.flag(root.size, root.country)
            textFormat: Text.PlainText
            font: Typeface.systemFont(AvatarStyle.flagFontSize(root.size))
        }
    }
}
