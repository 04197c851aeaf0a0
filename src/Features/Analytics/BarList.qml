import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics
import Vantik.Model

// A ranked list of a report's rows: label, count and share of the total over a bar scaled to
// the largest row. While the report has not arrived (`loading`) four placeholder bars; an
// arrived report without rows shows the empty state. Rows come from a BarListModel.
//
//   BarList { rows: model.sourceRows; loading: !model.sourceRows.present; unit: Texts.t("waVisitsUnit"); tint: ... }
Item {
    id: list

    property BarListModel rows
    property bool loading: false
    property string unit
    property color tint: AppPalette.brand
    property string accessibleName

    readonly property string state_: loading ? "loading" : (rows && rows.itemCount === 0 ? "empty" : "rows")

    implicitHeight: loading ? skeleton.implicitHeight : state_ === "empty" ? empty.implicitHeight : column.implicitHeight
    width: parent ? parent.width : implicitWidth

    Column {
        id: skeleton
        objectName: "barSkeleton"
        width: parent.width
        spacing: 10
        visible: list.loading
        Accessible.role: Accessible.Indicator
        Accessible.name: list.accessibleName

        Repeater {
            model: 4
            Rectangle {
                width: skeleton.width
                height: 22
                radius: 6
                color: Qt.rgba(AppPalette.elevated.r, AppPalette.elevated.g, AppPalette.elevated.b, 0.7 * AppPalette.elevated.a)
            }
        }
    }

    EmptyState {
        id: empty
        objectName: "barEmpty"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, parent.width)
        visible: list.state_ === "empty"
        systemImage: "tray"
        title: Texts.t("waNoData")
        message: Texts.t("waNoDataHint")
        tint: list.tint
    }

    ListView {
        id: column
        objectName: "barRows"
        width: parent.width
        implicitHeight: contentHeight
        height: contentHeight
        visible: list.state_ === "rows"
        interactive: false
        spacing: 12
        model: list.state_ === "rows" ? list.rows : null
        Accessible.role: Accessible.List
        Accessible.name: list.accessibleName

        delegate: Item {
            id: row
            required property string itemId
            required property string label
            required property string countText
            required property string shareText
            required property real fraction
            required property string secondary
            required property string leading
            required property string symbol
            required property bool ltr

            objectName: "barRow"
            width: ListView.view.width
            implicitHeight: rowColumn.implicitHeight
            Accessible.role: Accessible.ListItem
            Accessible.name: label + ", " + countText + " " + list.unit + ", " + shareText

            HoverHandler {
                id: rowHover
            }
            ToolTip.visible: rowHover.hovered
            ToolTip.text: row.countText + " " + list.unit
            ToolTip.delay: 600

            ColumnLayout {
                id: rowColumn
                width: parent.width
                spacing: 5

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        visible: row.leading !== ""
                        text: row.leading
                        textFormat: Text.PlainText
                        font: Typeface.systemFont(14)
                        color: AppPalette.text
                    }
                    Item {
                        visible: row.symbol !== ""
                        implicitWidth: 16
                        implicitHeight: 14
                        Symbol {
                            anchors.centerIn: parent
                            name: row.symbol
                            size: 11
                            color: AppPalette.text2
                        }
                    }
                    AppText {
                        objectName: "barLabel"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 40
                        // Paths, sources and campaigns read left to right in every language.
                        text: Bidi.mark(AppEnvironment.rightToLeft && !row.ltr) + row.label
                        size: 12.5
                        weight: Font.Medium
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                    }
                    AppText {
                        visible: row.secondary !== ""
                        text: row.secondary
                        size: 11
                        color: AppPalette.text3
                        maximumLineCount: 1
                    }
                    AppText {
                        objectName: "barCount"
                        text: row.countText
                        size: 12.5
                        weight: Font.DemiBold
                    }
                    AppText {
                        objectName: "barShare"
                        Layout.minimumWidth: 38
                        horizontalAlignment: Text.AlignRight
                        text: row.shareText
                        size: 11
                        color: AppPalette.text2
                    }
                }
                ShareBar {
                    Layout.fillWidth: true
                    fraction: row.fraction
                    tint: list.tint
                }
            }
        }
    }
}
