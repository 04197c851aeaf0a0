import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Contacts

// The contacts column: title, the number of contacts and refresh; the search field; one row
// per visible contact (a spinner during the first load, the failure with its retry, or the
// empty state); a campaign card. A click or Up and Down select a contact; a right click offers
// writing an e-mail and copying the address or the number.
Item {
    id: column
    objectName: "contactsList"

    required property ContactsModel model
    // The setting that asks for less motion, handed to the rows.
    property bool reduceMotion: false

    readonly property alias list: list

    Component.onCompleted: model.activate()
    Component.onDestruction: model.deactivate()

    // A contact picked elsewhere (the launch contact) comes into view.
    Connections {
        target: column.model
        function onSelectedIdChanged() {
            const row = column.model.contacts.ids.indexOf(column.model.selectedId)
            if (row >= 0)
                list.positionViewAtIndex(row, ListView.Contain)
        }
    }

    Shortcut {
        sequence: "Ctrl+R"
        onActivated: column.model.reload()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "contactsHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            spacing: 8
            AppText {
                Layout.fillWidth: implicitWidth > width
                Layout.maximumWidth: implicitWidth
                text: Texts.t("tabContacts")
                size: 20
                weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Chip {
                objectName: "contactsCount"
                visible: !column.model.loading || column.model.count > 0
                text: ContactLook.number(column.model.count, AppEnvironment.language)
                foreground: AppPalette.brand
                background: AppPalette.brandSoft
            }
            Item {
                Layout.fillWidth: true
            }
            BorderlessButton {
                objectName: "contactsRefresh"
                symbol: "arrow.clockwise"
                symbolSize: 14
                toolTipText: Texts.t("refresh")
                onClicked: column.model.reload()
            }
        }

        SearchField {
            objectName: "contactsSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            prompt: Texts.t("contactsSearch")
            text: column.model.search
            onTextChanged: if (text !== column.model.search) column.model.search = text
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.line
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "contactRows"
                Accessible.role: Accessible.List
                Accessible.name: Texts.t("tabContacts")
                anchors.fill: parent
                clip: true
                model: column.model.contacts
                // A key in the search swaps most rows in view: pooled rows take the new ones
                // instead of being built again. Rows take everything from their roles.
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                keyNavigationEnabled: false
                currentIndex: -1
                topMargin: 2
                bottomMargin: 2
                ScrollBar.vertical: ScrollBar {}

                ArrowKeyPicking.ids: column.model.contacts.ids
                ArrowKeyPicking.selected: column.model.selectedId
                ArrowKeyPicking.onSelect: id => column.model.select(id)

                delegate: Item {
                    id: cell
                    required property string contactId
                    required property string name
                    required property string location
                    required property string detailLine
                    required property var email
                    required property var avatarUrl
                    required property var os
                    required property var countryCode

                    readonly property bool selected: column.model.selectedId === cell.contactId
                    // The list only culls a pooled row; hidden, it is neither found nor read out.
                    property bool pooled: false

                    ListView.onPooled: cell.pooled = true
                    ListView.onReused: cell.pooled = false

                    visible: !cell.pooled
                    width: ListView.view.width
                    implicitHeight: row.implicitHeight + 4
                    Accessible.role: Accessible.ListItem
                    Accessible.name: [cell.name, cell.detailLine, cell.location].filter(t => t !== "").map(t => ServerText.line(t)).join(", ")
                    Accessible.selected: cell.selected
                    Accessible.onPressAction: column.model.select(cell.contactId)

                    SelectableRow {
                        id: row
                        objectName: "contact-" + cell.contactId
                        Accessible.ignored: true
                        reduceMotion: column.reduceMotion
                        anchors.fill: parent
                        anchors.topMargin: 2
                        anchors.bottomMargin: 2
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        selected: cell.selected
                        onClicked: {
                            list.forceActiveFocus()
                            column.model.select(cell.contactId)
                        }
                        contentItem: ContactRow {
                            reduceMotion: column.reduceMotion
                            name: cell.name
                            detailLine: cell.detailLine
                            location: cell.location
                            email: cell.email
                            avatarUrl: cell.avatarUrl
                            os: cell.os
                            countryCode: cell.countryCode
                        }

                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: {
                                const reach = column.model.reachOf(cell.contactId)
                                menu.show(reach.email, reach.phone)
                            }
                        }
                    }
                }
            }

            BusyWheel {
                objectName: "contactsSpinner"
                reduceMotion: column.reduceMotion
                anchors.centerIn: parent
                visible: column.model.loading && column.model.count === 0
                running: visible
            }

            ColumnLayout {
                objectName: "contactsFailed"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 24)
                visible: !column.model.loading && column.model.hasError && column.model.count === 0
                spacing: 12
                EmptyState {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width - 24
                    systemImage: "exclamationmark.triangle"
                    title: column.model.error
                    tint: AppPalette.warning
                }
                GlassButton {
                    objectName: "contactsRetry"
                    Layout.alignment: Qt.AlignHCenter
                    text: Texts.t("retry")
                    onClicked: column.model.reload()
                }
            }

            EmptyState {
                objectName: "contactsEmpty"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 24)
                visible: !column.model.loading && !(column.model.hasError && column.model.count === 0)
                         && list.count === 0
                systemImage: "person.2"
                title: Texts.t("contactsEmptyTitle")
                message: Texts.t("contactsEmptyBody")
                tint: AppPalette.brand
            }
        }

        CampaignCard {
            Layout.fillWidth: true
            Layout.margins: 8
            placement: "contacts_list"
            reduceMotion: column.reduceMotion
        }
    }

    ContactMenu {
        id: menu
        objectName: "contactMenu"
        onPicked: entry => {
            if (entry.action === "mail")
                ContactActions.sendEmail(entry.value)
            else
                column.model.copy(entry.value)
        }
    }
}
