import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem

// A choice field and a choice list on their own, driven by tst_controls.
Window {
    id: root
    width: 700
    height: 560
    visible: true
    color: AppPalette.appBackground

    property var choices: [
        { id: "open", title: "Open", dot: AppPalette.success },
        { id: "pending", title: "Pending", dot: AppPalette.warning },
        { id: "resolved", title: "résolu", hint: "Closed for good" }
    ]
    property var selected: "pending"
    property bool disabled: false
    property var picks: []
    property var listPicks: []
    property alias field: field
    property alias list: list
    property int listCount: 3
    property string listQuery

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 20

        ChoiceField {
            id: field
            objectName: "field"
            Layout.preferredWidth: 300
            Layout.alignment: Qt.AlignTop
            label: "Status"
            value: "Pending"
            choices: root.choices
            selected: root.selected
            disabled: root.disabled
            searchable: true
            onPick: id => root.picks = root.picks.concat([id])
        }
        ChoiceList {
            id: list
            objectName: "list"
            Layout.alignment: Qt.AlignTop
            title: "Many"
            searchable: true
            query: root.listQuery
            selected: "c1"
            choices: Array.from({ length: root.listCount }, (_, i) => ({ id: "c" + i, title: "Choice " + i }))
            onPick: id => root.listPicks = root.listPicks.concat([id])
        }
    }
}
