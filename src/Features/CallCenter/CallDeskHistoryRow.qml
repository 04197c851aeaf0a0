import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.CallCenter

// One past call: the caller's avatar with a channel badge in the state's colour, the name,
// the state (and the spam mark), the date and the duration.
RowLayout {
    id: row

    property string name
    property bool reduceMotion: false
    property string stateText
    property color stateColor: AppPalette.text2
    property bool isVideo: false
    property bool isSpam: false
    property string stampText
    property string durationText
    property var call

    spacing: 12

    Item {
        implicitWidth: 36
        implicitHeight: 36
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        Layout.leftMargin: 4
        CallerAvatar {
            reduceMotion: row.reduceMotion
            anchors.fill: parent
            size: 36
            call: row.call
        }
        Rectangle {
            x: parent.width - width + 4
            y: parent.height - height + 4
            width: 16
            height: 16
            radius: 5
            color: row.stateColor
            border.color: AppPalette.surface
            border.width: 2
            Symbol {
                anchors.centerIn: parent
                name: row.isVideo ? "video.fill" : "phone.fill"
                size: 7.5
                color: "white"
            }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        AppText {
            objectName: "historyName"
            Layout.fillWidth: true
            text: ServerText.name(row.name)
            size: 13
            weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            AppText {
                text: row.stateText
                size: 12
                color: row.stateColor
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                visible: row.isSpam
                spacing: 3
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "xmark.bin"
                    size: 10
                    color: AppPalette.danger
                }
                AppText {
                    text: Texts.t("callSpam")
                    size: 11
                    weight: Font.DemiBold
                    color: AppPalette.danger
                }
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
    ColumnLayout {
        Layout.rightMargin: 4
        spacing: 1
        AppText {
            Layout.alignment: Qt.AlignRight
            visible: row.stampText !== ""
            text: row.stampText
            size: 12
            color: AppPalette.text2
        }
        AppText {
            Layout.alignment: Qt.AlignRight
            text: row.durationText
            size: 12
            color: AppPalette.text3
        }
    }
}
