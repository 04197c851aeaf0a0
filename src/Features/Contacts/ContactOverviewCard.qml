import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Contacts

// The overview tab: what is known of the contact as fact rows (e-mail, phone, company,
// location, device, visitor code, first seen, last update), divided by hairlines; an empty
// note when nothing is known.
Panel {
    id: card
    objectName: "contactOverview"

    // The model's record: its "item" and "contact" change together.
    required property var record
    required property ContactsModel model

    // Kept by fact: another contact's rows take the new values in place.
    readonly property ContactFactList facts: ContactFactList {
        record: card.record
        language: AppEnvironment.language
    }

    radius: 12
    implicitHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 8
        spacing: 0
        Accessible.role: Accessible.List
        Accessible.name: Texts.t("contactOverview")

        ContactEmptyNote {
            Layout.fillWidth: true
            visible: card.facts.count === 0
            systemImage: "person.text.rectangle"
            text: Texts.t("contactNoNotes")
        }
        Repeater {
            model: card.facts
            ColumnLayout {
                id: entry
                required property string factId
                required property string icon
                required property string label
                required property string value
                required property bool copy
                required property bool ltr
                required property int index
                Layout.fillWidth: true
                spacing: 0
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 56
                    Layout.rightMargin: 10
                    visible: entry.index > 0
                    implicitHeight: 1
                    color: AppPalette.line
                }
                ContactFactRow {
                    objectName: "fact-" + entry.factId
                    Layout.fillWidth: true
                    recordId: card.model.selectedId
                    icon: entry.icon
                    label: entry.label
                    value: entry.value
                    copy: entry.copy
                    ltr: entry.ltr
                    onCopied: card.model.copyFact(entry.factId)
                }
            }
        }
    }
}
