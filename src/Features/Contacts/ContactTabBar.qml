import QtQuick
import Vantik.DesignSystem

// The profile's tabs as a segmented bar at its natural width: one segment per choice
// ({ value, title }), the chosen one raised. Picking calls pick(value); Left and Right move.
FocusScope {
    id: bar

    property var choices: []
    property var selected
    property string accessibleName

    signal pick(var value)

    implicitWidth: row.implicitWidth + 4
    implicitHeight: 30
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleName

    Keys.onLeftPressed: step(LayoutMirroring.enabled ? 1 : -1)
    Keys.onRightPressed: step(LayoutMirroring.enabled ? -1 : 1)

    function step(by) {
        const at = choices.findIndex(c => c.value === selected)
        const next = Math.max(0, Math.min(choices.length - 1, at + by))
        if (next !== at)
            pick(choices[next].value)
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: AppPalette.elevated
        border.color: bar.activeFocus ? AppPalette.brand : "transparent"
        border.width: 1
    }

    Row {
        id: row
        x: 2
        y: 2
        Repeater {
            model: bar.choices
            Item {
                id: tab
                required property var modelData
                readonly property bool chosen: modelData.value === bar.selected
                objectName: "tab-" + modelData.value
                height: bar.height - 4
                implicitWidth: caption.implicitWidth + 28
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selected: chosen
                Accessible.onPressAction: bar.pick(modelData.value)
                HoverHandler {
                    id: hover
                }
                TapHandler {
                    onTapped: bar.pick(tab.modelData.value)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: tab.chosen ? AppPalette.surface : hover.hovered ? AppPalette.hover : "transparent"
                    border.color: tab.chosen ? AppPalette.line : "transparent"
                    border.width: 1
                }
                AppText {
                    id: caption
                    anchors.centerIn: parent
                    text: tab.modelData.title
                    size: 12.5
                    weight: tab.chosen ? Font.DemiBold : Font.Normal
                }
            }
        }
    }
}
