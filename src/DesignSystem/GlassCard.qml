import Vantik.DesignSystem

// Glass in a rounded rectangle of `radius` (floating cards, overlays).
Glass {
    capsule: false
}
