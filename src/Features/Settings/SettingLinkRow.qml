import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// A settings row that is one button, the whole row clickable: the label, then an outward
// arrow. `toolTipText` shows on hover.
//
//   SettingLinkRow { title: ...; systemImage: "gear"; onClicked: ... }
T.AbstractButton {
    id: row

    property alias title: label.title
    property alias hint: label.hint
    property alias systemImage: label.systemImage
    property string toolTipText

    Layout.fillWidth: true
    Accessible.role: Accessible.Link
    Accessible.name: title
    Accessible.description: toolTipText !== "" ? toolTipText : hint
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    implicitHeight: content.implicitHeight + 4
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 600

    background: Rectangle {
        radius: 6
        color: row.hovered ? AppPalette.hover : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: AppPalette.brand
    }
    contentItem: RowLayout {
        id: content
        spacing: 8
        SettingLabel {
            id: label
            Layout.fillWidth: true
            // Takes what the control leaves; a long hint wraps instead of pushing it out.
            Layout.preferredWidth: 1
        }
        Symbol {
            name: "arrow.up.forward"
            size: 11
            color: AppPalette.text2
        }
    }
}
