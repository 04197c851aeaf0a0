import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem
import Vantik.Analytics

// One report section in the list column: its tinted symbol, title and hint, and a chevron in
// the brand colour while it is the section shown.
T.ItemDelegate {
    id: row

    property string section
    property bool selected: false

    readonly property color tint: AnalyticsLook.tint(section, AppPalette.dark)

    objectName: "section-" + section
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 10
    rightPadding: 10
    topPadding: 9
    bottomPadding: 9
    highlighted: selected
    Accessible.role: Accessible.ListItem
    Accessible.name: Texts.t(AnalyticsLook.titleKey(section)) + ", " + Texts.t(AnalyticsLook.hintKey(section))
    Accessible.selected: selected
    Accessible.selectable: true

    background: Rectangle {
        radius: 12
        color: row.selected ? AppPalette.selected : row.hovered ? AppPalette.hover : "transparent"
        border.width: 1
        border.color: row.selected ? Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.35) : "transparent"
    }

    contentItem: RowLayout {
        spacing: 12

        Item {
            implicitWidth: 34
            implicitHeight: 34
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.14)
            }
            Symbol {
                anchors.centerIn: parent
                name: AnalyticsLook.icon(row.section)
                size: 13
                color: row.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                Layout.fillWidth: true
                text: Texts.t(AnalyticsLook.titleKey(row.section))
                size: 13.5
                weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                Layout.fillWidth: true
                text: Texts.t(AnalyticsLook.hintKey(row.section))
                size: 11.5
                color: AppPalette.text2
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Symbol {
            Layout.leftMargin: 4
            name: "chevron.forward"
            size: 10
            color: row.selected ? AppPalette.brand : AppPalette.text3
            opacity: row.selected || row.hovered ? 1 : 0.5
        }
    }
}
