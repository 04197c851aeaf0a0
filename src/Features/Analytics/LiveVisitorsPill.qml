import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics

// The number of visitors on the website now, with a pulse that repeats every 1.6 s while
// anybody is there (and motion is allowed); grey at 0.
Item {
    id: pill

    property int count: 0
    property string countText
    property bool reduceMotion: false

    readonly property bool anybody: count > 0
    readonly property bool pulsing: anybody && !reduceMotion && visible
    property real phase: 0

    implicitHeight: row.implicitHeight + 12
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: pill.anybody ? AppPalette.successSoft : AppPalette.elevated
    }

    // The phase rises from 0 to 1 every 1.6 s, at most 20 steps a second.
    Timer {
        interval: 50
        repeat: true
        running: pill.pulsing
        onTriggered: pill.phase = (Date.now() / 1000 % 1.6) / 1.6
        onRunningChanged: if (!running) pill.phase = 0
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 8

        Item {
            objectName: "pulse"
            implicitWidth: 18
            implicitHeight: 18

            Rectangle {
                objectName: "halo"
                anchors.centerIn: parent
                width: 8 + 10 * pill.phase
                height: width
                radius: width / 2
                color: AppPalette.success
                opacity: pill.anybody ? (1 - pill.phase) * 0.35 : 0
            }
            Rectangle {
                objectName: "dot"
                anchors.centerIn: parent
                width: 8
                height: 8
                radius: 4
                color: pill.anybody ? AppPalette.success : AppPalette.text3
            }
        }
        AppText {
            id: label
            objectName: "liveText"
            Layout.fillWidth: true
            text: Texts.t("waLiveNow").replace("{count}", pill.countText)
            size: 12.5
            weight: Font.DemiBold
            color: pill.anybody ? AppPalette.success : AppPalette.text2
            elide: Text.ElideRight
        }
    }
}
