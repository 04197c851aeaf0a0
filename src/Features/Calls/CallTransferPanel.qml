import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Calls

// Hands the running call-center call to a colleague (by availability, then name) or to a
// department that takes the call's channel, with an optional reason of up to 200 characters.
// `done` closes the panel; it comes after Cancel and after a transfer that went through.
Item {
    id: panel
    objectName: "callTransferPanel"

    property LiveCall call
    property bool reduceMotion: false
    signal done()

    property bool toDepartment: false
    property string pickedAgent: ""
    property string pickedDepartment: ""
    readonly property string target: toDepartment ? pickedDepartment : pickedAgent

    implicitWidth: 340
    implicitHeight: column.implicitHeight + 32
    Accessible.role: Accessible.Pane
    Accessible.name: Texts.t("callTransfer")

    CallTransferChoices {
        id: choices
        call: panel.call
        language: AppEnvironment.language
        Component.onCompleted: load()
    }
    Connections {
        target: panel.call
        function onTransferFinished(ok) {
            if (ok)
                panel.done()
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        AppText {
            text: Texts.t("callTransfer")
            size: 14
            weight: Font.Bold
            color: CallLook.ink
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Row {
            objectName: "transferMode"
            Layout.fillWidth: true
            Accessible.role: Accessible.PageTabList
            Accessible.name: Texts.t("callTransfer")
            Repeater {
                model: [{ value: false, title: Texts.t("callTransferOperators") },
                        { value: true, title: Texts.t("callTransferDepartments") }]
                AbstractButton {
                    id: segment
                    required property var modelData
                    readonly property bool chosen: panel.toDepartment === modelData.value
                    objectName: modelData.value ? "modeDepartments" : "modeOperators"
                    width: column.width / 2
                    implicitHeight: 26
                    checkable: true
                    checked: chosen
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.title
                    background: Rectangle {
                        radius: 7
                        color: segment.chosen ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(1, 1, 1, 0.05)
                    }
                    contentItem: AppText {
                        text: segment.modelData.title
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: CallLook.ink
                        size: 12
                        elide: Text.ElideRight
                    }
                    onClicked: panel.toDepartment = modelData.value
                }
            }
        }

        ListView {
            id: list
            objectName: "transferList"
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            clip: true
            spacing: 4
            model: choices.loading ? [] : (panel.toDepartment ? choices.departments : choices.people)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: panel.toDepartment ? Texts.t("callTransferDepartments") : Texts.t("callTransferOperators")

            BusyWheel {
                objectName: "transferLoading"
                reduceMotion: panel.reduceMotion
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                width: 20
                height: 20
                running: visible
                visible: choices.loading
            }
            AppText {
                objectName: "transferEmpty"
                width: list.width
                y: 24
                visible: !choices.loading && list.count === 0
                text: panel.toDepartment ? Texts.t("callTransferNoDepartments") : Texts.t("callTransferNoOperators")
                size: 12
                color: CallLook.muted
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            delegate: AbstractButton {
                id: row
                required property var modelData
                readonly property bool selected: panel.toDepartment ? panel.pickedDepartment === modelData.id
                                                                    : panel.pickedAgent === modelData.id
                readonly property color dot: panel.toDepartment ? CallLook.brand
                                             : [CallLook.success, CallLook.brand, CallLook.warning, "grey"][modelData.rank]
                objectName: "transferRow:" + modelData.id
                width: list.width
                implicitHeight: rowContent.implicitHeight + 14
                checkable: true
                checked: selected
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.name + (panel.toDepartment ? "" : ", " + modelData.statusText)
                Accessible.selectable: true
                Accessible.selected: selected
                background: Rectangle {
                    radius: 8
                    color: row.selected ? Qt.rgba(CallLook.brand.r, CallLook.brand.g, CallLook.brand.b, 0.24)
                                        : Qt.rgba(1, 1, 1, 0.06)
                }
                contentItem: RowLayout {
                    id: rowContent
                    spacing: 10
                    Rectangle {
                        implicitWidth: 8
                        implicitHeight: 8
                        radius: 4
                        color: row.dot
                        Layout.leftMargin: 10
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        AppText {
                            Layout.fillWidth: true
                            text: row.modelData.name
                            size: 13
                            weight: Font.Medium
                            color: CallLook.ink
                            elide: Text.ElideRight
                        }
                        AppText {
                            objectName: "transferStatus:" + row.modelData.id
                            Layout.fillWidth: true
                            visible: !panel.toDepartment
                            text: panel.toDepartment ? "" : row.modelData.statusText
                            size: 11
                            color: CallLook.muted
                            elide: Text.ElideRight
                        }
                    }
                    Symbol {
                        Layout.rightMargin: 10
                        visible: row.selected
                        name: "checkmark"
                        size: 11
                        color: CallLook.brand
                    }
                }
                onClicked: {
                    if (panel.toDepartment)
                        panel.pickedDepartment = modelData.id
                    else
                        panel.pickedAgent = modelData.id
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: reason.implicitHeight
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.08)
            TextField {
                id: reason
                objectName: "transferReason"
                anchors.left: parent.left
                anchors.right: parent.right
                placeholderText: Texts.t("callTransferReason")
                placeholderTextColor: CallLook.muted
                color: CallLook.ink
                background: null
                leftPadding: 10
                rightPadding: 10
                topPadding: 8
                bottomPadding: 8
                AppFont.size: 13
                ReadingSide.rightToLeft: AppEnvironment.rightToLeft
                Accessible.role: Accessible.EditableText
                Accessible.name: Texts.t("callTransferReason")
                onTextChanged: {
                    const clipped = CallLook.clipGraphemes(text, 200)
                    if (clipped !== text)
                        text = clipped
                }
            }
        }

        AppText {
            Layout.fillWidth: true
            text: Texts.t("callTransferHint")
            size: 11.5
            color: CallLook.muted
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "transferError"
            Layout.fillWidth: true
            visible: panel.call !== null && panel.call.transferError !== ""
            text: panel.call ? Texts.t("callTransferFailed") + " \u2014 " + panel.call.transferError : ""
            size: 11.5
            color: CallLook.danger
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            GlassButton {
                objectName: "transferCancel"
                text: Texts.t("cancel")
                onClicked: panel.done()
            }
            ProminentButton {
                objectName: "transferSubmit"
                tint: CallLook.brand
                text: panel.call && panel.call.transferring ? "" : Texts.t("callTransferSubmit")
                Accessible.name: Texts.t("callTransferSubmit")
                enabled: panel.target !== "" && !(panel.call && panel.call.transferring)
                onClicked: choices.submit(panel.toDepartment, panel.pickedAgent, panel.pickedDepartment, reason.text)
                BusyWheel {
                    reduceMotion: panel.reduceMotion
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    visible: panel.call !== null && panel.call.transferring
                    running: visible
                }
            }
        }
    }
    Shortcut {
        sequence: "Escape"
        onActivated: panel.done()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: panel.target !== "" && !(panel.call && panel.call.transferring)
        onActivated: choices.submit(panel.toDepartment, panel.pickedAgent, panel.pickedDepartment, reason.text)
    }
}
