import QtQuick
import QtQuick.Templates as T
import Vantik.DesignSystem

// The look of one row of a master list: a rounded highlight that follows the pointer (fading
// over 0.12 s) and marks the selected row with the selected colour and a brand hairline.
// Selection wins over hover. The whole row takes clicks. Put the row's own view in
// `contentItem`; it is inset by 6 at both sides. The highlight changes at once while the
// desktop asks for less motion (`reduceMotion`).
//
//   delegate: SelectableRow {
//       width: ListView.view.width
//       selected: model.id === list.selectedId
//       onClicked: list.select(model.id)
//       contentItem: ConversationRow { ... }
//   }
T.Control {
    id: row

    property bool selected: false
    property bool reduceMotion: false
    signal clicked
    // The pointer went down on the row: a click may follow.
    signal pressed
    // The pointer went up or was taken away (a drag off the row); after the click when it was one.
    signal released

    hoverEnabled: true
    leftPadding: 6
    rightPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    background: Item {
        Rectangle {
            objectName: "hoverFill"
            anchors.fill: parent
            radius: 10
            color: AppPalette.hover
            opacity: row.hovered && !row.selected ? 1 : 0
            // Faded out it leaves the scene, so scrolling rows do not carry it.
            visible: opacity > 0

            Behavior on opacity {
                objectName: "hoverFade"
                enabled: !row.reduceMotion
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.OutQuad
                }
            }
        }
        Rectangle {
            objectName: "selectedFill"
            anchors.fill: parent
            radius: 10
            visible: row.selected
            color: AppPalette.selected
            border.width: 1
            border.color: Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.35)
        }
    }

    TapHandler {
        onPressedChanged: pressed ? row.pressed() : row.released()
        onTapped: row.clicked()
    }
}
