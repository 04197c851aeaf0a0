import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// What a list or pane shows when it has nothing: the symbol on a tinted tile, the title and,
// when given (even empty), the message, centred, at most 360 wide.
//
//   EmptyState { anchors.centerIn: parent; systemImage: "tray"; title: ...; message: ...; tint: AppPalette.brand }
Item {
    id: empty

    property string systemImage
    property string title
    // Undefined for no message line.
    property var message: undefined
    property color tint: AppPalette.brand

    readonly property bool hasMessage: message !== undefined && message !== null

    implicitWidth: Math.min(360, column.implicitWidth + 48)
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 10

        Item {
            objectName: "emptyTile"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 64
            implicitHeight: 64

            Rectangle {
                anchors.fill: parent
                radius: 18
                color: empty.tint
                opacity: 0.12
            }
            Symbol {
                anchors.centerIn: parent
                name: empty.systemImage
                size: 26
                color: empty.tint
            }
        }
        AppText {
            Layout.fillWidth: true
            Layout.maximumWidth: 312
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: empty.title
            size: 15
            weight: Font.DemiBold
        }
        AppText {
            objectName: "emptyMessage"
            Layout.fillWidth: true
            Layout.maximumWidth: 312
            visible: empty.hasMessage
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: empty.hasMessage ? empty.message : ""
            size: 12.5
            color: AppPalette.text2
        }
    }
}
