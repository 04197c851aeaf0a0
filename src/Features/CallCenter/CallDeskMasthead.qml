import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The desk's masthead: the page tile and title with the telephony service's chip (none until
// the first overview), the refresh button, the agent's own availability menu, and the switch
// between the live desk and the history.
ColumnLayout {
    id: head

    required property CallCenterModel model
    readonly property var overview: model.overview
    readonly property bool serviceDown: overview !== null && overview !== undefined && overview.serviceDown === true
    readonly property string availability: model.actions.availability

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 12
            color: AppPalette.brandSoft
            Symbol {
                anchors.centerIn: parent
                name: "phone.fill"
                size: 17
                color: AppPalette.brand
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            // The chip goes under the title when both do not fit on one line: the title is not cut.
            Flow {
                id: titleLine
                objectName: "titleLine"
                Layout.fillWidth: true
                spacing: 8
                AppText {
                    objectName: "deskTitle"
                    height: Math.max(implicitHeight, serviceChip.visible ? serviceChip.height : 0)
                    verticalAlignment: Text.AlignVCenter
                    width: Math.min(implicitWidth, titleLine.width)
                    text: Texts.t("navCallCenter")
                    size: 18
                    weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Rectangle {
                    id: serviceChip
                    objectName: "serviceChip"
                    visible: head.overview !== null && head.overview !== undefined
                    implicitWidth: chipRow.implicitWidth + 16
                    implicitHeight: chipRow.implicitHeight + 5
                    radius: height / 2
                    color: head.serviceDown ? AppPalette.dangerSoft : AppPalette.successSoft
                    Accessible.role: Accessible.StaticText
                    Accessible.name: chipText.text
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 5
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 7
                            height: 7
                            radius: 3.5
                            color: chipText.color
                        }
                        AppText {
                            id: chipText
                            text: Texts.t("ccService") + " \u00b7 " + Texts.t(head.serviceDown ? "ccDown" : "ccReady")
                            size: 11
                            weight: Font.DemiBold
                            color: head.serviceDown ? AppPalette.danger : AppPalette.success
                        }
                    }
                }
            }
            AppText {
                Layout.fillWidth: true
                text: Texts.t("ccLiveDesk")
                size: 12
                color: AppPalette.text2
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        BorderlessButton {
            objectName: "refreshButton"
            Layout.leftMargin: 4
            symbol: "arrow.clockwise"
            symbolSize: 14
            toolTipText: Texts.t("refresh")
            Accessible.name: toolTipText
            onClicked: head.model.refresh()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        AppText {
            Layout.fillWidth: true
            text: Texts.t("ccStatusLabel")
            size: 12.5
            color: AppPalette.text2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        T.Button {
            id: availabilityButton
            objectName: "availabilityMenu"
            implicitWidth: face.implicitWidth + 20
            implicitHeight: face.implicitHeight + 10
            hoverEnabled: true
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: Texts.t("ccStatusLabel") + ": " + Texts.t(CallDeskLook.availabilityKey(head.availability))
            ToolTip.visible: hovered && Window.window !== null
            ToolTip.delay: 600
            ToolTip.text: Texts.t("ccStatusLabel")
            onClicked: availabilityMenu.open()

            background: GlassCapsule {}
            contentItem: Item {
                implicitWidth: face.implicitWidth
                implicitHeight: face.implicitHeight
                Row {
                    id: face
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: AppPalette[CallDeskLook.availabilityColor(head.availability)]
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Texts.t(CallDeskLook.availabilityKey(head.availability))
                        size: 12.5
                        weight: Font.DemiBold
                    }
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.up.chevron.down"
                        size: 9
                        color: AppPalette.text3
                    }
                }
            }

            DeskMenu {
                id: availabilityMenu
                y: availabilityButton.height + 4
                DeskMenuItem {
                    objectName: "setAvailable"
                    text: Texts.t("ccAvailable")
                    marked: head.availability === "available"
                    onTriggered: head.model.actions.setAvailability("available")
                }
                DeskMenuItem {
                    objectName: "setAway"
                    text: Texts.t("ccAway")
                    marked: head.availability === "away"
                    onTriggered: head.model.actions.setAvailability("away")
                }
            }
        }
    }

    DeskSegments {
        objectName: "deskSwitch"
        Layout.fillWidth: true
        accessibleName: Texts.t(head.model.queue.showHistory ? "ccHistory" : "ccLiveDesk")
        choices: [{
                "value": false,
                "title": Texts.t("ccLiveDesk")
            }, {
                "value": true,
                "title": Texts.t("ccHistory")
            }]
        selected: head.model.queue.showHistory
        onPick: value => head.model.queue.showHistory = value
    }
}
