import QtQuick
import Vantik.DesignSystem

// The rounded square of a workspace: its logo when the server gives one and it loads (on the
// surface colour, filling and cropped), otherwise the workspace glyph on a brand tile. A logo
// that belongs to an earlier address never shows for a new one.
//
//   WorkspaceMark { logoURL: workspace.logoUrl; size: 28 }
Item {
    id: mark

    property var logoURL
    property real size: 28
    // The logo shows without fading in while the desktop asks for less motion.
    property bool reduceMotion: false

    readonly property url resolved: typeof logoURL === "string" && logoURL !== "" ? AppEnvironment.absolute(logoURL) : ""
    readonly property real corner: 0.28 * size
    readonly property bool showingLogo: logo.showing

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        objectName: "glyphTile"
        anchors.fill: parent
        radius: mark.corner
        color: AppPalette.brandSoft

        AvatarGlyphView {
            anchors.centerIn: parent
            glyph: AvatarGlyphView.Workspace
            side: mark.size
            ink: AppPalette.brand
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: mark.corner
        color: AppPalette.surface
        opacity: logo.pictureOpacity
    }
    RemoteImage {
        id: logo
        objectName: "workspaceLogo"
        anchors.fill: parent
        url: mark.resolved
        radius: mark.corner
        reduceMotion: mark.reduceMotion
    }
}
