import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// The centred icon and text that stand in for an empty or failed list of the profile.
Item {
    id: note

    property string systemImage
    property string text

    implicitHeight: column.implicitHeight + 72
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(implicitWidth, note.width - 48)
        spacing: 10
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 52
            implicitHeight: 52
            radius: 14
            color: AppPalette.elevated
            Symbol {
                anchors.centerIn: parent
                name: note.systemImage
                size: 20
                color: AppPalette.text3
            }
        }
        AppText {
            objectName: "noteText"
            Layout.fillWidth: true
            Layout.maximumWidth: note.width - 48
            text: note.text
            size: 13
            color: AppPalette.text2
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
