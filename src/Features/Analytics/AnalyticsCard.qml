import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Analytics

// The framed card around one block of a report: a header of symbol, title and optional
// controls at the trailing end, then the body (the card's children).
//
//   AnalyticsCard { title: Texts.t("waTopPages"); icon: "doc.text"; tint: ...
//                   controls: [ SegmentedPicker { ... } ]
//                   BarList { ... } }
Item {
    id: card

    property string title
    property string icon
    property color tint: AppPalette.brand
    property alias controls: controlSlot.data
    default property alias content: body.data

    implicitHeight: column.implicitHeight + 32
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Panel {
        anchors.fill: parent
        radius: 16
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Symbol {
                name: card.icon
                size: 11
                color: card.tint
            }
            AppText {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: card.title
                size: 14
                weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Item {
                id: controlSlot
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
        Item {
            id: body
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
    }
}
