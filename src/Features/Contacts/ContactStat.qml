import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// One figure of the profile header: the value over its label on a tinted tile.
Rectangle {
    id: stat

    property string value
    property string label
    property real valueSize: 18
    property color foreground: AppPalette.text

    color: AppPalette.elevated
    radius: 10
    implicitWidth: column.implicitWidth + 28
    implicitHeight: Math.max(44, column.implicitHeight + 20)
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 2
        AppText {
            objectName: "statValue"
            Layout.fillWidth: true
            text: stat.value
            size: stat.valueSize
            weight: Font.Bold
            color: stat.foreground
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppText {
            Layout.fillWidth: true
            text: stat.label
            size: 11.5
            color: AppPalette.text3
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
