import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Contacts

// The calls tab: nothing while loading, the failed history's note (told apart from "no
// calls"), the "no calls" note, or one card per call; a call that belongs to a conversation
// opens it in the inbox, the others are plain cards.
ColumnLayout {
    id: panel
    objectName: "contactCalls"

    required property ContactsModel model
    property bool reduceMotion: false

    spacing: 8
    Accessible.role: Accessible.List
    Accessible.name: Texts.t("contactCalls")

    ContactEmptyNote {
        objectName: "callsFailed"
        Layout.fillWidth: true
        visible: panel.model.callsLoaded && panel.model.callsError !== ""
        systemImage: "exclamationmark.triangle"
        text: panel.model.callsError
    }
    ContactEmptyNote {
        objectName: "callsEmpty"
        Layout.fillWidth: true
        visible: panel.model.callsLoaded && panel.model.callsError === "" && panel.model.calls.count === 0
        systemImage: "phone"
        text: Texts.t("contactNoCalls")
    }
    Repeater {
        model: panel.model.callsLoaded ? panel.model.calls : null
        ContactCard {
            id: card
            required property var record
            readonly property bool recorded: record.recordingAvailable === true && panel.model.callRecordings
            objectName: "call-" + record.id
            Layout.fillWidth: true
            opens: ContactLook.callOpens(record)
            reduceMotion: panel.reduceMotion
            Accessible.name: ContactLook.callSummary(record, recorded, AppEnvironment.language)
            onClicked: if (opens) panel.model.openConversation(record.conversationId)
            contentItem: ContactCallRow {
                call: card.record
                recorded: card.recorded
            }
        }
    }
}
