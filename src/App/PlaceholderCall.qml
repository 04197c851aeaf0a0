import QtQuick
import Vantik.DesignSystem
import Vantik.Model

// The call window's content until the call view takes its place.
Item {
    property LiveCall call

    AppText {
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: call ? call.name : ""
        color: "white"
        size: 20
        weight: Font.DemiBold
    }
}
