import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Visitors

// One fact of a visit: a tinted symbol tile, the label and the value. A machine value
// (`ltr`) keeps its own direction and still sits against the leading edge.
RowLayout {
    id: fact

    property string systemImage
    property string label
    property string value
    property bool ltr: false

    // A few lines' worth of a server value reaches layout.
    readonly property string shownValue: ServerText.lines(value)
    readonly property bool valueRtl: ltr ? VisitorsLook.rightToLeft(shownValue) : AppEnvironment.rightToLeft

    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + shownValue

    Rectangle {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 30
        implicitHeight: 30
        radius: 8
        color: AppPalette.brandSoft
        Symbol {
            anchors.centerIn: parent
            name: fact.systemImage
            size: 12
            color: AppPalette.brand
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        AppText {
            Layout.fillWidth: true
            text: fact.label
            size: 11.5
            color: AppPalette.text3
        }
        TextEdit {
            objectName: "factValue"
            Layout.fillWidth: true
            // A direction mark sets the paragraph's direction.
            text: (fact.valueRtl ? "\u200F" : "\u200E") + fact.shownValue
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: AppPalette.text
            selectionColor: Qt.alpha(AppPalette.brand, 0.3)
            font: Typeface.font(13, Font.Normal)
            // Its own direction; aligned to the surrounding leading edge.
            LayoutMirroring.enabled: false
            horizontalAlignment: AppEnvironment.rightToLeft ? TextEdit.AlignRight : TextEdit.AlignLeft
            Accessible.ignored: true
        }
    }
}
