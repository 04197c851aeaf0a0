import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vantik.DesignSystem

// The application's picker list, 280 wide: an optional caption, an optional search field, and
// the choices (filtered by the search, case ignored) in a list that grows to 320 and then
// scrolls. It lays out in the interface language's direction whatever surrounds it, and calls
// `pick(id)` for every pick; it does not close anything itself.
//
// A choice is a JavaScript object:
//   { id: "open", title: "Open",                // required; search looks at the title only
//     hint: "…",                                // optional second line
//     dot: AppPalette.success,                     // optional: a small dot before the title
//     systemImage: "tray", tint: AppPalette.brand, // optional: a symbol (and its colour)
//     person: { name: "Sara", photo: "/avatars/s.png" } }  // optional: an avatar (wins over dot and symbol)
//
//   ChoiceList { title: ...; choices: model.choices; selected: model.current; searchable: true
//                onPick: id => model.choose(id) }
Item {
    id: list

    property bool reduceMotion: false
    property var title: undefined
    property var choices: []
    property var selected: undefined
    property bool searchable: false
    property string query

    signal pick(string id)

    readonly property var visibleChoices: (choices || []).filter(c => ControlText.matches(c.title, query))

    LayoutMirroring.enabled: AppEnvironment.rightToLeft
    LayoutMirroring.childrenInherit: true
    implicitWidth: 280
    implicitHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 6

        AppText {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 2
            visible: typeof list.title === "string"
            text: typeof list.title === "string" ? list.title : ""
            size: 11.5
            weight: Font.DemiBold
            color: AppPalette.text3
        }

        SearchField {
            objectName: "choiceSearch"
            Layout.fillWidth: true
            Layout.bottomMargin: 2
            visible: list.searchable
            prompt: Texts.t("search")
            text: list.query
            onTextChanged: list.query = text
        }

        ListView {
            id: rows
            objectName: "choiceRows"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 320)
            visible: list.visibleChoices.length > 0
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: list.visibleChoices
            ScrollBar.vertical: ScrollBar {
                policy: rows.contentHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            delegate: ChoiceRow {
                required property var modelData
                reduceMotion: list.reduceMotion
                width: ListView.view.width
                choice: modelData
                selected: list.selected !== undefined && list.selected !== null && list.selected === modelData.id
                onClicked: list.pick(modelData.id)
            }
        }

        AppText {
            objectName: "choiceNoResults"
            Layout.fillWidth: true
            visible: list.visibleChoices.length === 0
            padding: 10
            horizontalAlignment: Text.AlignHCenter
            text: Texts.t("noResults")
            size: 12
            color: AppPalette.text2
        }
    }
}
