import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// A settings row with a switch. The switch shows `checked` as the caller computes it and
// reports a flip through `toggled(on)`; it never keeps a state of its own.
//
//   SettingSwitch { title: ...; hint: ...; systemImage: "power"; checked: ...; onToggled: on => ... }
//
// Anchored rather than a row layout: a layout placed the switch by the label's height from
// before its hint re-wrapped, hundreds of pixels below the row.
Item {
    id: row

    property alias title: label.title
    property alias hint: label.hint
    property alias systemImage: label.systemImage
    property bool checked
    property bool allowed: true

    signal toggled(bool on)

    Layout.fillWidth: true
    implicitHeight: Math.max(label.implicitHeight, control.implicitHeight)

    SettingLabel {
        id: label
        // Takes what the control leaves; a long hint wraps instead of pushing it out.
        anchors.left: parent.left
        anchors.right: control.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        opacity: row.allowed ? 1 : 0.55
    }
    T.Switch {
        id: control
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        objectName: "settingSwitch"
        Accessible.role: Accessible.CheckBox
        Accessible.name: row.title
        Accessible.description: row.hint
        Accessible.checkable: true
        Accessible.checked: row.checked
        enabled: row.allowed
        focusPolicy: Qt.StrongFocus
        checked: row.checked
        implicitWidth: 38
        implicitHeight: 22
        onToggled: {
            const on = checked;
            // The model decides what shows.
            checked = Qt.binding(() => row.checked);
            row.toggled(on);
        }

        indicator: Rectangle {
            anchors.fill: parent
            radius: height / 2
            opacity: control.enabled ? 1 : 0.45
            color: control.checked ? AppPalette.brand : AppPalette.lineStrong
            border.width: control.visualFocus ? 2 : 0
            border.color: AppPalette.text
            Rectangle {
                width: 18
                height: 18
                radius: 9
                y: 2
                x: control.checked ? parent.width - width - 2 : 2
                color: "white"
            }
        }
    }
}
