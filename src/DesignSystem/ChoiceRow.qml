import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// One choice of a ChoiceList: the leading avatar, dot or symbol, the title (brand and semibold
// when selected), the optional hint, and a checkmark on the selected row. Hover wins over the
// selected fill. See ChoiceList for the shape of `choice`.
T.AbstractButton {
    id: row

    property bool reduceMotion: false
    property var choice: ({})
    property bool selected: false

    readonly property bool hasHint: typeof choice.hint === "string"
    readonly property bool hasPerson: choice.person !== undefined && choice.person !== null
    readonly property bool hasDot: !hasPerson && choice.dot !== undefined && choice.dot !== null
    readonly property bool hasSymbol: !hasPerson && !hasDot && typeof choice.systemImage === "string"

    hoverEnabled: true
    leftPadding: 8
    rightPadding: 8
    topPadding: 7
    bottomPadding: 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Rectangle {
        radius: 8
        color: row.hovered ? AppPalette.hover : row.selected ? AppPalette.selected : "transparent"
    }

    contentItem: RowLayout {
        spacing: 10

        Item {
            objectName: "choiceLeading"
            visible: row.hasPerson || row.hasDot || row.hasSymbol
            Layout.alignment: row.hasHint ? Qt.AlignTop : Qt.AlignVCenter
            implicitWidth: row.hasPerson ? 24 : 18
            implicitHeight: implicitWidth

            AvatarView {
                reduceMotion: row.reduceMotion
                visible: row.hasPerson
                anchors.centerIn: parent
                name: row.hasPerson ? row.choice.person.name : undefined
                imageURL: row.hasPerson ? row.choice.person.photo : undefined
                size: 24
                kind: AvatarView.Operator
            }
            Rectangle {
                visible: row.hasDot
                anchors.centerIn: parent
                width: 9
                height: 9
                radius: 4.5
                color: row.hasDot ? row.choice.dot : "transparent"
            }
            Symbol {
                visible: row.hasSymbol
                anchors.centerIn: parent
                name: row.hasSymbol ? row.choice.systemImage : ""
                size: 13
                color: row.choice.tint !== undefined && row.choice.tint !== null ? row.choice.tint : AppPalette.text2
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: row.hasHint ? Qt.AlignTop : Qt.AlignVCenter
            spacing: 2

            AppText {
                objectName: "choiceTitle"
                Layout.fillWidth: true
                text: row.choice.title || ""
                size: 13
                weight: row.selected ? Font.DemiBold : Font.Normal
                color: row.selected ? AppPalette.brand : AppPalette.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                Layout.fillWidth: true
                visible: row.hasHint
                text: row.hasHint ? row.choice.hint : ""
                size: 11
                color: AppPalette.text2
                wrapMode: Text.Wrap
            }
        }

        Item {
            implicitWidth: 6 - parent.spacing
        }

        Symbol {
            objectName: "choiceCheck"
            visible: row.selected
            name: "checkmark"
            size: 11
            color: AppPalette.brand
        }
    }
}
