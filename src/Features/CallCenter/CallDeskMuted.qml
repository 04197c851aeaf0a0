import QtQuick
import Vantik.DesignSystem

// The muted text that stands for an absent or empty value; it wraps, never cut.
AppText {
    size: 12.5
    color: AppPalette.text2
    wrapMode: Text.Wrap
}
