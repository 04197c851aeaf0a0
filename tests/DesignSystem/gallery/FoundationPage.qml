import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// Colours, gradients, type, symbols, surfaces and buttons.
Item {
    id: page

    readonly property var colourNames: ["appBackground", "surface", "surface2", "elevated", "hover", "selected", "line", "lineStrong", "chatBackground", "text", "text2", "text3", "brand", "brandSoft", "danger", "dangerSoft", "success", "successSoft", "warning", "warningSoft", "info", "ai", "aiSoft", "bubbleIncoming", "bubbleIncomingBorder", "noteBubble", "noteBorder", "waveIn"]
    readonly property var symbolNames: Symbols.names()

    GridLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        columns: 2
        columnSpacing: 28
        rowSpacing: 18

        GallerySection {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            title: "Palette"

            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: page.colourNames
                    Column {
                        required property string modelData
                        spacing: 3
                        Rectangle {
                            width: 78
                            height: 30
                            radius: 6
                            color: AppPalette[modelData]
                            border.width: 1
                            border.color: AppPalette.line
                        }
                        AppText {
                            width: 78
                            text: modelData
                            size: 9.5
                            color: AppPalette.text2
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            RowLayout {
                spacing: 10
                GradientFill {
                    objectName: "bubbleGradient"
                    implicitWidth: 180
                    implicitHeight: 44
                    radius: 14
                    stops: AppPalette.bubbleOutgoing
                    AppText {
                        anchors.centerIn: parent
                        text: "Outgoing bubble"
                        color: "white"
                    }
                }
                GradientFill {
                    implicitWidth: 180
                    implicitHeight: 44
                    radius: 10
                    stops: AppPalette.brandPanel
                    AppText {
                        anchors.centerIn: parent
                        text: "Brand panel"
                        color: "white"
                    }
                }
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Typeface"

            Repeater {
                model: [[15, Font.DemiBold], [13.5, Font.DemiBold], [13, Font.Normal], [12.5, Font.Medium], [12, Font.Normal], [11, Font.Bold], [10.5, Font.DemiBold]]
                AppText {
                    required property var modelData
                    text: (AppEnvironment.rightToLeft ? "گفتگوی تازه با مشتری " : "A new conversation ") + modelData[0] + " · " + modelData[1]
                    size: modelData[0]
                    weight: modelData[1]
                }
            }
        }

        GallerySection {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            title: "Surfaces and buttons"

            RowLayout {
                spacing: 12
                Panel {
                    objectName: "panel"
                    implicitWidth: 110
                    implicitHeight: 60
                    radius: 16
                    AppText {
                        anchors.centerIn: parent
                        text: "Panel 16"
                    }
                }
                Item {
                    implicitWidth: 110
                    implicitHeight: 60
                    GlassCard {
                        anchors.fill: parent
                        radius: 26
                        tint: Qt.rgba(AppPalette.warning.r, AppPalette.warning.g, AppPalette.warning.b, 0.5)
                    }
                    AppText {
                        anchors.centerIn: parent
                        text: "Glass 26"
                    }
                }
                Item {
                    implicitWidth: 140
                    implicitHeight: 28
                    GlassCapsule {
                        anchors.fill: parent
                    }
                    AppText {
                        anchors.centerIn: parent
                        text: "Glass capsule"
                    }
                }
            }
            RowLayout {
                spacing: 8
                GlassButton {
                    text: "Retry"
                    controlSize: ControlSize.Small
                }
                GlassButton {
                    text: "Send e-mail"
                    symbol: "envelope"
                }
                GlassButton {
                    symbol: "ellipsis"
                    circular: true
                }
                GlassButton {
                    text: "Disabled"
                    enabled: false
                }
                ProminentButton {
                    text: "Transfer"
                    symbol: "arrow.up.forward"
                }
                ProminentButton {
                    text: "End call"
                    symbol: "phone.down.fill"
                    tint: AppPalette.danger
                }
                BorderlessButton {
                    symbol: "xmark.circle.fill"
                    color: AppPalette.text3
                }
            }
        }

        GallerySection {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            title: "Symbols"

            Flow {
                Layout.fillWidth: true
                spacing: 4
                Repeater {
                    model: page.symbolNames
                    Item {
                        required property string modelData
                        width: 28
                        height: 28
                        Rectangle {
                            anchors.fill: parent
                            radius: 6
                            color: AppPalette.surface
                        }
                        Symbol {
                            anchors.centerIn: parent
                            name: modelData
                            size: 16
                            color: AppPalette.text
                        }
                    }
                }
            }
        }
    }
}
