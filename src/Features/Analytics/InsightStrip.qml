import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics
import Vantik.Model

// Three summary tiles over a breakdown: the total, the leading row with its share, and the
// number of rows. All of the report's items count, not only the rows its list shows.
RowLayout {
    id: strip

    property BarListModel rows
    property string totalLabel
    property color tint: AppPalette.brand

    spacing: 12

    component Tile: Item {
        id: tile
        property string icon
        property string label
        default property alias value: valueSlot.data

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 64
        Accessible.role: Accessible.StaticText

        Panel {
            anchors.fill: parent
            radius: 14
        }
        RowLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 10

            Item {
                implicitWidth: 30
                implicitHeight: 30
                Rectangle {
                    anchors.fill: parent
                    radius: 9
                    color: Qt.rgba(strip.tint.r, strip.tint.g, strip.tint.b, 0.14)
                }
                Symbol {
                    anchors.centerIn: parent
                    name: tile.icon
                    size: 12
                    color: strip.tint
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Item {
                    id: valueSlot
                    Layout.fillWidth: true
                    implicitHeight: 24
                }
                AppText {
                    Layout.fillWidth: true
                    text: tile.label
                    size: 11.5
                    color: AppPalette.text2
                    elide: Text.ElideRight
                }
            }
        }
    }

    Tile {
        objectName: "insightTotal"
        icon: "sum"
        label: strip.totalLabel
        Accessible.name: label + ": " + (strip.rows ? strip.rows.totalText : "")
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: strip.rows ? strip.rows.totalText : ""
            size: 20
            weight: Font.Bold
        }
    }
    Tile {
        objectName: "insightLeader"
        icon: "crown.fill"
        label: Texts.t("waLeader")
        Accessible.name: label + ": " + (strip.rows && strip.rows.hasLeader ? strip.rows.leaderLabel + " " + strip.rows.leaderShareText : "")
        RowLayout {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 6
            visible: strip.rows && strip.rows.hasLeader
            Text {
                visible: strip.rows && strip.rows.leaderLeading !== ""
                text: strip.rows ? strip.rows.leaderLeading : ""
                textFormat: Text.PlainText
                font: Typeface.systemFont(15)
            }
            AppText {
                Layout.fillWidth: implicitWidth > width
                Layout.maximumWidth: implicitWidth
                Layout.fillHeight: false
                text: strip.rows ? Bidi.mark(AppEnvironment.rightToLeft && !strip.rows.leaderLtr) + strip.rows.leaderLabel : ""
                size: 15
                weight: Font.Bold
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            AppText {
                text: strip.rows ? strip.rows.leaderShareText : ""
                size: 12
                weight: Font.DemiBold
                color: AppPalette.text2
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
    Tile {
        objectName: "insightCount"
        icon: "list.number"
        label: Texts.t("waDistinct")
        Accessible.name: label + ": " + (strip.rows ? strip.rows.itemCountText : "")
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: strip.rows ? strip.rows.itemCountText : ""
            size: 20
            weight: Font.Bold
        }
    }
}
