import QtQuick
import Vantik.DesignSystem

// A button's icon, then its title only when `showTitle`.
Row {
    id: label

    property string symbol
    property string title
    property bool showTitle: true
    property color color: AppPalette.text
    property real size: 13

    spacing: 6

    Symbol {
        anchors.verticalCenter: parent.verticalCenter
        name: label.symbol
        size: label.size
        color: label.color
    }
    AppText {
        anchors.verticalCenter: parent.verticalCenter
        visible: label.showTitle
        text: label.title
        size: label.size
        weight: Font.DemiBold
        color: label.color
    }
}
