import QtQuick
import QtQuick.Controls.Basic
import Vantik.DesignSystem

// The root of every window: the app background, the interface language's direction for the
// whole tree, its locale, the application font at 13 pt and the brand as the accent.
//
//   AppWindow { objectName: "main"; width: 1440; height: 900; ... }
ApplicationWindow {
    color: AppPalette.appBackground
    locale: Qt.locale(AppEnvironment.locale)
    AppFont.size: 13
    LayoutMirroring.enabled: AppEnvironment.rightToLeft
    LayoutMirroring.childrenInherit: true
    palette.highlight: AppPalette.brand
    palette.window: AppPalette.appBackground
    palette.windowText: AppPalette.text
    palette.text: AppPalette.text
    palette.base: AppPalette.surface
    palette.button: AppPalette.surface
    palette.buttonText: AppPalette.text
    palette.toolTipBase: AppPalette.elevated
    palette.toolTipText: AppPalette.text
}
