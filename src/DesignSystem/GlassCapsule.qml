import Vantik.DesignSystem

// Glass in a capsule: fully rounded ends (search fields, system lines, small menus).
Glass {
    capsule: true
}
