import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vantik.DesignSystem

// The search field above lists: magnifying glass, a plain one-line field with `prompt` as its
// placeholder, and a clear button while there is text, on a glass capsule. Bind `text` and
// follow its changes:
//
//   SearchField { prompt: ...; text: model.query; onTextChanged: model.query = text }
Item {
    id: search

    property string prompt
    property alias text: field.text
    readonly property alias field: field

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 14

    GlassCapsule {
        anchors.fill: parent
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 6

        Symbol {
            name: "magnifyingglass"
            size: 12
            color: AppPalette.text3
        }

        T.TextField {
            id: field
            objectName: "searchInput"
            Accessible.name: search.prompt
            Layout.fillWidth: true
            implicitWidth: 120
            implicitHeight: Math.max(contentHeight, placeholder.implicitHeight)
            padding: 0
            color: AppPalette.text
            selectionColor: AppPalette.selected
            selectedTextColor: AppPalette.text
            verticalAlignment: TextInput.AlignVCenter
            AppFont.size: 13

            AppText {
                id: placeholder
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: field.text === "" && !field.preeditText
                text: search.prompt
                size: 13
                color: AppPalette.text3
                elide: Text.ElideRight
            }
        }

        BorderlessButton {
            objectName: "searchClear"
            visible: search.text !== ""
            padding: 0
            symbol: "xmark.circle.fill"
            symbolSize: 12
            color: AppPalette.text3
            toolTipText: Texts.t("searchClear")
            onClicked: field.clear()
        }
    }
}
