import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Visitors

// The side panel of the selected visitor: who (avatar, name, status), the chat and copy
// actions, the facts of the visit and the page journey.
Rectangle {
    id: panel
    objectName: "visitorPanel"

    required property VisitorsModel model
    property bool reduceMotion: false
    readonly property var visitor: model.selected
    readonly property string status: visitor ? visitor.statusClass : "offline"
    readonly property var chip: VisitorsLook.statusChip(status)
    readonly property string device: visitor ? VisitorsLook.device(visitor.browser, visitor.os) : ""
    readonly property alias scroller: scroller

    color: Qt.alpha(AppPalette.surface2, 0.6)
    Accessible.role: Accessible.Pane
    Accessible.name: Texts.t("visitorDetails")

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 8
            AppText {
                Layout.fillWidth: true
                text: Texts.t("visitorDetails")
                size: 13
                weight: Font.DemiBold
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            BorderlessButton {
                objectName: "closeDetail"
                symbol: "xmark"
                symbolSize: 11
                weight: Font.DemiBold
                color: AppPalette.text2
                toolTipText: Texts.t("close")
                Accessible.name: toolTipText
                onClicked: panel.model.closeDetail()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.line
        }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !!panel.visitor
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            ColumnLayout {
                width: scroller.availableWidth
                spacing: 16

                Item {
                    implicitHeight: 2
                }

                // Identity
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    spacing: 8
                    AvatarView {
                        reduceMotion: panel.reduceMotion
                        Layout.alignment: Qt.AlignHCenter
                        size: 72
                        kind: AvatarView.Visitor
                        name: panel.visitor && panel.visitor.contact ? ServerText.line(panel.visitor.contact.name ?? "") : undefined
                        email: panel.visitor && panel.visitor.contact ? panel.visitor.contact.email : undefined
                        os: panel.visitor ? panel.visitor.os : undefined
                        countryCode: panel.visitor && panel.visitor.geo ? panel.visitor.geo.countryCode : undefined
                        imageURL: panel.visitor && panel.visitor.contact ? panel.visitor.contact.avatarUrl : undefined
                        presence: panel.status
                    }
                    TextEdit {
                        objectName: "panelName"
                        Layout.fillWidth: true
                        text: panel.visitor ? ServerText.name(panel.visitor.name) : ""
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        horizontalAlignment: TextEdit.AlignHCenter
                        color: AppPalette.text
                        font: Typeface.font(17, Font.Bold)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Chip {
                        objectName: "statusChip"
                        Layout.alignment: Qt.AlignHCenter
                        text: Texts.t(panel.chip.key)
                        foreground: panel.status === "online" ? AppPalette.success : panel.status === "idle" ? AppPalette.warning : AppPalette.text2
                        background: panel.status === "online" ? AppPalette.successSoft : panel.status === "idle" ? AppPalette.warningSoft : AppPalette.elevated
                    }
                }

                // Actions
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    spacing: 8
                    ProminentButton {
                        objectName: "chatButton"
                        Layout.fillWidth: true
                        controlSize: ControlSize.Large
                        tint: AppPalette.brand
                        enabled: !panel.model.chatBusy
                        text: Texts.t(panel.visitor && panel.visitor.conversation ? "visitorOpenChat" : "visitorStartChat")
                        symbol: panel.model.chatBusy ? "" : "bubble.left.and.bubble.right.fill"
                        Accessible.name: text
                        onClicked: panel.model.chatWith(panel.visitor.id)
                        BusyWheel {
                            reduceMotion: panel.reduceMotion
                            anchors.verticalCenter: parent.verticalCenter
                            x: 10
                            width: 18
                            height: 18
                            visible: panel.model.chatBusy
                            running: visible
                        }
                    }
                    GlassButton {
                        objectName: "copyButton"
                        controlSize: ControlSize.Large
                        circular: true
                        symbol: panel.model.copied ? "checkmark" : "doc.on.doc"
                        ToolTip.text: Texts.t(panel.model.copied ? "visitorCopied" : "visitorCopySession")
                        ToolTip.visible: hovered
                        onClicked: panel.model.copySession("")
                    }
                }

                // Facts
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    implicitHeight: facts.implicitHeight + 28
                    radius: 12
                    color: AppPalette.surface
                    border.width: 1
                    border.color: AppPalette.line
                    ColumnLayout {
                        id: facts
                        objectName: "facts"
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12
                        VisitorFact {
                            Layout.fillWidth: true
                            systemImage: "doc.text"
                            label: Texts.t("visitorCurrentPage")
                            value: panel.visitor && panel.visitor.currentPage !== undefined ? panel.visitor.currentPage : "\u2014"
                            ltr: true
                        }
                        VisitorFact {
                            Layout.fillWidth: true
                            systemImage: "mappin.and.ellipse"
                            label: Texts.t("visitorLocation")
                            value: panel.visitor && panel.visitor.location ? panel.visitor.location : Texts.t("visitorsUnknownLocation")
                        }
                        VisitorFact {
                            Layout.fillWidth: true
                            visible: !!(panel.visitor && panel.visitor.ipDisplay)
                            systemImage: "network"
                            label: Texts.t("visitorIp")
                            value: panel.visitor && panel.visitor.ipDisplay ? panel.visitor.ipDisplay : ""
                            ltr: true
                        }
                        VisitorFact {
                            Layout.fillWidth: true
                            visible: panel.device !== ""
                            systemImage: "macwindow"
                            label: Texts.t("visitorBrowserOs")
                            value: panel.device
                            ltr: true
                        }
                        VisitorFact {
                            Layout.fillWidth: true
                            visible: !!(panel.visitor && panel.visitor.device)
                            systemImage: "desktopcomputer"
                            label: Texts.t("visitorDeviceLabel")
                            value: panel.visitor && panel.visitor.device ? panel.visitor.device : ""
                        }
                        VisitorFact {
                            readonly property bool hasReferrer: !!(panel.visitor && panel.visitor.referrer)
                            Layout.fillWidth: true
                            systemImage: "arrow.uturn.left"
                            label: Texts.t("visitorReferrer")
                            value: hasReferrer ? panel.visitor.referrer : Texts.t("visitorCameFromDirect")
                            ltr: hasReferrer
                        }
                        VisitorFact {
                            Layout.fillWidth: true
                            visible: !!(panel.visitor && panel.visitor.agoText)
                            systemImage: "clock"
                            label: Texts.t("visitorLastActivity")
                            value: panel.visitor && panel.visitor.agoText ? panel.visitor.agoText : ""
                        }
                    }
                }

                // Page journey
                ColumnLayout {
                    objectName: "journey"
                    Layout.fillWidth: true
                    Layout.leftMargin: 18
                    Layout.rightMargin: 18
                    Layout.bottomMargin: 24
                    spacing: 10
                    SectionLabel {
                        text: Texts.t("visitorPageHistory")
                    }
                    BusyWheel {
                        objectName: "journeySpinner"
                        reduceMotion: panel.reduceMotion
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 22
                        implicitHeight: 22
                        visible: panel.model.historyLoading
                        running: visible
                        Accessible.name: Texts.t("visitorPageHistory")
                    }
                    AppText {
                        objectName: "journeyEmpty"
                        visible: !panel.model.historyLoading && panel.model.historyLoaded && panel.model.history.count === 0
                        text: Texts.t("visitorPageHistoryEmpty")
                        size: 12.5
                        color: AppPalette.text2
                    }
                    Column {
                        Layout.fillWidth: true
                        visible: !panel.model.historyLoading && panel.model.historyLoaded
                        Accessible.role: Accessible.List
                        Accessible.name: Texts.t("visitorPageHistory")
                        Repeater {
                            model: panel.model.history
                            delegate: VisitStepRow {
                                required property int index
                                width: parent ? parent.width : 0
                                last: index === panel.model.history.count - 1
                            }
                        }
                    }
                }
            }
        }
        Item {
            Layout.fillHeight: true
            visible: !panel.visitor
        }
    }
}
