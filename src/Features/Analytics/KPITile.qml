import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics

// One key figure with its change against the period before: the tinted symbol, the change
// chip (only with both a value and a change), the figure or a placeholder while it is not
// loaded, and the label.
Item {
    id: tile

    property string icon
    property color tint: AppPalette.brand
    property string label
    property bool hasValue: false
    property string value
    property bool hasChange: false
    property string chipSymbol
    property string chipColor: "text2"
    property string chipText
    property string changeHelp

    readonly property bool chipShown: hasValue && hasChange
    readonly property color chipTone: AppPalette[chipColor]

    implicitHeight: column.implicitHeight + 28
    implicitWidth: 150
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + (hasValue ? value : "") + (chipShown ? " (" + chipText + ")" : "")

    Panel {
        anchors.fill: parent
        radius: 14
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 14
        spacing: 10

        RowLayout {
            Layout.fillWidth: true

            Item {
                implicitWidth: 28
                implicitHeight: 28
                Rectangle {
                    anchors.fill: parent
                    radius: 14
                    color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.14)
                }
                Symbol {
                    anchors.centerIn: parent
                    name: tile.icon
                    size: 12
                    color: tile.tint
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Item {
                id: chip
                objectName: "changeChip"
                visible: tile.chipShown
                implicitWidth: chipRow.implicitWidth + 14
                implicitHeight: chipRow.implicitHeight + 6
                // The chip reads left to right in every language.
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true

                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Qt.rgba(tile.chipTone.r, tile.chipTone.g, tile.chipTone.b, 0.12)
                }
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 3
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: tile.chipSymbol
                        size: 9
                        color: tile.chipTone
                    }
                    AppText {
                        objectName: "chipText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.chipText
                        size: 11
                        weight: Font.DemiBold
                        color: tile.chipTone
                    }
                }
                HoverHandler {
                    id: chipHover
                }
                ToolTip.visible: chipHover.hovered
                ToolTip.text: tile.changeHelp
                ToolTip.delay: 600
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            AppText {
                objectName: "kpiValue"
                Layout.fillWidth: true
                visible: tile.hasValue
                text: tile.value
                size: 24
                weight: Font.Bold
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 14
                minimumPixelSize: 14
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "kpiPlaceholder"
                visible: !tile.hasValue
                implicitWidth: 80
                implicitHeight: 26
                radius: 6
                color: AppPalette.elevated
            }
            AppText {
                Layout.fillWidth: true
                text: tile.label
                size: 12
                color: AppPalette.text2
                elide: Text.ElideRight
            }
        }
    }
}
