import QtQuick
import Vantik.DesignSystem

// The heading of one section of a settings pane.
//
//   SettingsHeader { text: Texts.t("general") }
AppText {
    size: 13
    weight: Font.DemiBold
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
