import QtQuick
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// Above the list: the section title (with the waiting badge and the sort toggle on the
// queue), the search field, and the channel filter. They only edit the model's filters.
ColumnLayout {
    id: controls

    required property CallCenterModel model
    readonly property bool history: model.queue.showHistory

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 8
        AppText {
            objectName: "listTitle"
            text: Texts.t(controls.history ? "ccHistory" : "ccQueue")
            size: 15
            weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        CountBadge {
            objectName: "waitingBadge"
            visible: !controls.history && count > 0
            count: controls.model.queue.waitingCount
            color: AppPalette.danger
        }
        Item {
            Layout.fillWidth: true
        }
        BorderlessButton {
            objectName: "sortToggle"
            visible: !controls.history
            symbol: controls.model.queue.newestFirst ? "arrow.down.circle" : "hourglass"
            symbolSize: 14
            toolTipText: Texts.t(controls.model.queue.newestFirst ? "ccSortNewest" : "ccSortLongest")
            Accessible.name: toolTipText
            onClicked: controls.model.queue.newestFirst = !controls.model.queue.newestFirst
        }
    }

    SearchField {
        id: search
        objectName: "deskSearch"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        prompt: Texts.t("ccSearch")
        text: controls.model.queue.search
        onTextChanged: controls.model.queue.search = text
        // Escape in the field clears the search.
        Keys.onEscapePressed: event => {
            if (text !== "") {
                text = ""
                event.accepted = true
            } else {
                event.accepted = false
            }
        }
    }

    DeskSegments {
        objectName: "channelFilter"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 10
        accessibleName: Texts.t("ccFilterAll")
        choices: [
            { value: "all", title: Texts.t("ccFilterAll") },
            { value: "voice", title: Texts.t("ccFilterVoice"), symbol: "phone" },
            { value: "video", title: Texts.t("ccFilterVideo"), symbol: "video" }
        ]
        selected: controls.model.queue.channel
        onPick: value => controls.model.queue.channel = value
    }
}
