import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// One row of the account menu: the symbol (or a workspace's mark), the title, a check mark when
// `checked` (the row itself never toggles it); hover and pressed highlighting. Return and Space choose it too.
T.AbstractButton {
    id: row

    property bool reduceMotion: false
    property string title
    property string symbol
    property color tint: AppPalette.text2
    property var textTint: undefined
    property bool isWorkspace: false
    property var logoURL: undefined

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 7
    bottomPadding: 7
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()

    background: Rectangle {
        x: 6
        width: row.width - 12
        height: row.height
        radius: 8
        color: row.down ? AppPalette.selected : row.hovered ? AppPalette.hover : "transparent"
        border.width: row.visualFocus ? 1 : 0
        border.color: AppPalette.brand
    }

    contentItem: RowLayout {
        spacing: 10

        Item {
            implicitWidth: 20
            implicitHeight: 18

            WorkspaceMark {
                reduceMotion: row.reduceMotion
                anchors.centerIn: parent
                visible: row.isWorkspace
                logoURL: row.logoURL
                size: 18
            }
            Symbol {
                anchors.centerIn: parent
                visible: !row.isWorkspace && row.symbol !== ""
                name: row.symbol !== "" ? row.symbol : "circle.fill"
                size: row.symbol === "circle.fill" ? 8 : 13
                color: row.tint
            }
        }
        AppText {
            objectName: "rowTitle"
            Layout.fillWidth: true
            text: row.title
            size: 13
            color: row.textTint !== undefined ? row.textTint : AppPalette.text
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Symbol {
            objectName: "rowCheck"
            visible: row.checked
            name: "checkmark"
            size: 11
            color: AppPalette.brand
        }
    }
}
