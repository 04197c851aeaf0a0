import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// A segmented choice: `choices` holds {value, title, symbol}; picking calls `pick(value)`.
// Left and Right move the choice.
FocusScope {
    id: picker

    property var choices: []
    property var selected
    property string accessibleName

    signal pick(var value)

    implicitHeight: 28
    implicitWidth: 240
    activeFocusOnTab: true
    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleName

    Keys.onLeftPressed: step(LayoutMirroring.enabled ? 1 : -1)
    Keys.onRightPressed: step(LayoutMirroring.enabled ? -1 : 1)

    function step(by) {
        const at = choices.findIndex(c => c.value === selected)
        const next = Math.max(0, Math.min(choices.length - 1, at + by))
        if (next !== at && next >= 0)
            pick(choices[next].value)
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: AppPalette.elevated
        border.color: picker.activeFocus ? AppPalette.brand : "transparent"
        border.width: 1
    }

    Row {
        anchors.fill: parent
        anchors.margins: 2

        Repeater {
            model: picker.choices

            T.Button {
                id: segment
                required property var modelData
                readonly property bool chosen: modelData.value === picker.selected

                objectName: "segment-" + modelData.value
                width: (picker.width - 4) / Math.max(1, picker.choices.length)
                height: picker.height - 4
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.checked: chosen
                Accessible.checkable: true
                onClicked: picker.pick(modelData.value)

                background: Rectangle {
                    radius: 6
                    color: segment.chosen ? AppPalette.surface : segment.hovered ? AppPalette.hover : "transparent"
                    border.color: segment.chosen ? AppPalette.line : "transparent"
                    border.width: 1
                }
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 5
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: (segment.modelData.symbol || "") !== ""
                            name: segment.modelData.symbol || ""
                            size: 11
                            color: segment.chosen ? AppPalette.text : AppPalette.text2
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: segment.modelData.title
                            size: 12
                            weight: segment.chosen ? Font.DemiBold : Font.Normal
                            color: segment.chosen ? AppPalette.text : AppPalette.text2
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
