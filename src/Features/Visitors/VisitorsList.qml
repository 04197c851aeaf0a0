import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Visitors

// The list column of the visitors page: the title with the online count and refresh (Ctrl+R),
// the search, the filters and the visitors on the website now, with the loading, empty,
// no-results and failed states over the list. Up and Down pick, Escape closes the detail;
// each row has a menu to chat or copy the session id. Showing the column activates the model.
Item {
    id: page
    objectName: "visitorsList"

    required property VisitorsModel model
    // Rows appear and move without gliding while the desktop asks for less motion.
    property bool reduceMotion: false

    Component.onCompleted: model.activate()
    Component.onDestruction: if (model)
        model.deactivate()

    Accessible.role: Accessible.Pane
    Accessible.name: Texts.t("navVisitors")

    Shortcut {
        sequence: "Ctrl+R"
        enabled: page.visible
        context: Qt.WindowShortcut
        onActivated: page.model.refresh()
    }

    // The state over the list: the first rule that holds.
    readonly property string overlay: model.loading && model.total === 0 ? "loading" : list.count > 0 ? "" : model.hasError ? "failed" : model.total > 0 ? "noResults" : "empty"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            spacing: 8

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                RowLayout {
                    spacing: 8
                    AppText {
                        text: Texts.t("navVisitors")
                        size: 20
                        weight: Font.Bold
                        maximumLineCount: 1
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Rectangle {
                        id: onlineChip
                        objectName: "onlineChip"
                        readonly property string countText: VisitorsLook.count(page.model.onlineCount, AppEnvironment.language)
                        implicitWidth: chipRow.implicitWidth + 16
                        implicitHeight: chipRow.implicitHeight + 5
                        radius: height / 2
                        color: AppPalette.successSoft
                        Accessible.role: Accessible.StaticText
                        Accessible.name: Texts.t("visitorsStatOnline") + " " + countText
                        HoverHandler {
                            id: chipHover
                        }
                        ToolTip.visible: chipHover.hovered
                        ToolTip.text: Texts.t("visitorsStatOnline")
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 5
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7
                                height: 7
                                radius: 3.5
                                color: AppPalette.success
                            }
                            AppText {
                                objectName: "onlineCount"
                                text: onlineChip.countText
                                size: 11
                                weight: Font.DemiBold
                                color: AppPalette.success
                            }
                        }
                    }
                }
                AppText {
                    Layout.fillWidth: true
                    text: Texts.t("visitorsSubtitle")
                    size: 12
                    color: AppPalette.text2
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            BorderlessButton {
                objectName: "refreshButton"
                Layout.alignment: Qt.AlignTop
                symbol: "arrow.clockwise"
                symbolSize: 14
                toolTipText: Texts.t("visitorsRefresh")
                Accessible.name: toolTipText
                onClicked: page.model.refresh()
            }
        }

        SearchField {
            objectName: "visitorSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            prompt: Texts.t("visitorsSearch")
            text: page.model.search
            onTextChanged: page.model.search = text
        }

        VisitorFilters {
            reduceMotion: page.reduceMotion
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 10
            model: page.model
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
                objectName: "visitorList"
                anchors.fill: parent
                clip: true
                topMargin: 4
                bottomMargin: 4
                model: page.model.visible
                activeFocusOnTab: true
                focus: true
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: Texts.t("navVisitors")

                ArrowKeyPicking.ids: page.model.visible.ids
                ArrowKeyPicking.selected: page.model.selectedId
                ArrowKeyPicking.clearable: true
                ArrowKeyPicking.onSelect: id => page.model.select(id)
                ArrowKeyPicking.onClear: page.model.closeDetail()

                add: Transition {
                    enabled: !page.reduceMotion
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
                }
                displaced: Transition {
                    enabled: !page.reduceMotion
                    NumberAnimation { property: "y"; duration: 200; easing.type: Easing.OutCubic }
                }

                // The row is a list item around the selectable look (a control of its own role).
                delegate: Item {
                    id: rowItem
                    required property string visitorId
                    required property string name
                    required property var visitor
                    required property bool hasConversation
                    required property int index
                    readonly property bool selected: visitorId === page.model.selectedId
                    objectName: "visitorRow"
                    width: ListView.view.width
                    implicitHeight: look.implicitHeight
                    Accessible.role: Accessible.ListItem
                    Accessible.name: ServerText.line(name) + ", " + VisitorsLook.whereLine(ServerText.line(visitor.location), Texts.t("visitorsUnknownLocation"), visitor.agoText)
                    Accessible.selected: selected
                    Accessible.selectable: true

                    SelectableRow {
                        id: look
                        anchors.fill: parent
                        selected: rowItem.selected
                        reduceMotion: page.reduceMotion
                        Accessible.ignored: true
                        onClicked: {
                            list.forceActiveFocus();
                            page.model.select(rowItem.visitorId);
                        }
                        contentItem: VisitorRow {
                            reduceMotion: page.reduceMotion
                            visitor: rowItem.visitor
                            selected: rowItem.selected
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: rowMenu.popup()
                        }
                    }
                    Menu {
                        id: rowMenu
                        objectName: "rowMenu"
                        MenuItem {
                            objectName: "menuChat"
                            text: Texts.t(rowItem.hasConversation ? "visitorOpenChat" : "visitorStartChat")
                            enabled: !page.model.chatBusy
                            onTriggered: page.model.chatWith(rowItem.visitorId)
                        }
                        MenuItem {
                            objectName: "menuCopy"
                            text: Texts.t("visitorCopySession")
                            onTriggered: page.model.copySession(rowItem.visitorId)
                        }
                    }
                }

                // A pick on the map scrolls its row to the middle.
                Connections {
                    target: page.model
                    function onRevealChanged() {
                        const r = page.model.reveal;
                        if (!r)
                            return;
                        const at = page.model.visible.ids.indexOf(r.id);
                        if (at >= 0)
                            list.positionViewAtIndex(at, ListView.Center);
                    }
                }
            }

            BusyWheel {
                objectName: "listSpinner"
                reduceMotion: page.reduceMotion
                anchors.centerIn: parent
                visible: page.overlay === "loading"
                running: visible
                Accessible.name: Texts.t("navVisitors")
            }
            ColumnLayout {
                objectName: "listFailed"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: page.overlay === "failed"
                spacing: 4
                EmptyState {
                    Layout.alignment: Qt.AlignHCenter
                    systemImage: "globe"
                    title: Texts.t("visitorsErrorTitle")
                    tint: AppPalette.brand
                }
                GlassButton {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: Texts.t("visitorsRetry")
                    onClicked: page.model.refresh()
                }
            }
            EmptyState {
                objectName: "listNoResults"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: page.overlay === "noResults"
                systemImage: "globe"
                title: Texts.t("visitorsNoResults")
                tint: AppPalette.brand
            }
            EmptyState {
                objectName: "listEmpty"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: page.overlay === "empty"
                systemImage: "globe"
                title: Texts.t("visitorsEmptyTitle")
                message: Texts.t("visitorsEmptyBody")
                tint: AppPalette.brand
            }
        }
    }
}
