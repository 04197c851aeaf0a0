import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.CallCenter

// The selected call, scrolling: the caller card; contact and page; timeline and previous
// calls; the notes with their composer. Side by side sections stack in a narrow pane.
ScrollView {
    id: view

    required property CallCenterModel model
    property bool reduceMotion: false
    readonly property var call: model.selection.shownCall
    readonly property bool wide: column.width >= 560
    readonly property alias notes: notes

    contentWidth: availableWidth
    clip: true

    function has(field) {
        return view.call && typeof view.call[field] === "string" && view.call[field] !== ""
    }

    Item {
        width: view.availableWidth
        implicitHeight: column.implicitHeight + 48

        ColumnLayout {
            id: column
            anchors.horizontalCenter: parent.horizontalCenter
            y: 24
            width: Math.min(parent.width - 56, 760)
            spacing: 18

            CallDeskCallerCard {
                objectName: "callerCard"
                reduceMotion: view.reduceMotion
                Layout.fillWidth: true
                model: view.model
                call: view.call
            }

            GridLayout {
                Layout.fillWidth: true
                columns: view.wide ? 2 : 1
                columnSpacing: 14
                rowSpacing: 14

                CallDeskSection {
                    objectName: "contactSection"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    Layout.alignment: Qt.AlignTop
                    title: Texts.t("ccContact")
                    CallDeskInfoLine {
                        Layout.fillWidth: true
                        icon: "person"
                        label: Texts.t("ccName")
                        // A name the call carries wins, even an empty one.
                        value: ServerText.name(view.call && typeof view.call.visitorName === "string" ? view.call.visitorName
                                                                                                      : view.model.selection.shownName)
                    }
                    CallDeskInfoLine {
                        Layout.fillWidth: true
                        visible: view.has("visitorEmail")
                        icon: "envelope"
                        label: Texts.t("ccEmail")
                        value: visible ? view.call.visitorEmail : ""
                        ltr: true
                    }
                    CallDeskInfoLine {
                        Layout.fillWidth: true
                        visible: view.has("visitorPhone")
                        icon: "phone"
                        label: Texts.t("ccPhone")
                        value: visible ? view.call.visitorPhone : ""
                        ltr: true
                    }
                }
                CallDeskSection {
                    objectName: "pageSection"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    Layout.alignment: Qt.AlignTop
                    title: Texts.t("ccPageContext")
                    CallDeskInfoLine {
                        Layout.fillWidth: true
                        visible: view.has("subject")
                        icon: "text.bubble"
                        label: Texts.t("ccSubject")
                        value: visible ? ServerText.name(view.call.subject) : ""
                    }
                    CallDeskInfoLine {
                        Layout.fillWidth: true
                        visible: view.has("pageTitle")
                        icon: "doc.text"
                        label: Texts.t("visitorCurrentPage")
                        value: visible ? ServerText.name(view.call.pageTitle) : ""
                    }
                    CallDeskInfoLine {
                        Layout.fillWidth: true
                        visible: view.has("pageUrl")
                        icon: "link"
                        label: "URL"
                        value: visible ? view.call.pageUrl : ""
                        ltr: true
                    }
                    CallDeskMuted {
                        Layout.fillWidth: true
                        visible: !view.has("subject") && !view.has("pageTitle") && !view.has("pageUrl")
                        text: "\u2014"
                    }
                }
                CallDeskSection {
                    objectName: "timelineSection"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    Layout.alignment: Qt.AlignTop
                    title: Texts.t("ccTimeline")
                    CallDeskTimeline {
                        reduceMotion: view.reduceMotion
                        Layout.fillWidth: true
                        selection: view.model.selection
                    }
                }
                CallDeskSection {
                    objectName: "previousSection"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 10
                    Layout.alignment: Qt.AlignTop
                    title: Texts.t("ccPreviousCalls")
                    CallDeskPrevious {
                        reduceMotion: view.reduceMotion
                        Layout.fillWidth: true
                        selection: view.model.selection
                    }
                }
            }

            CallDeskSection {
                objectName: "notesSection"
                Layout.fillWidth: true
                title: Texts.t("ccNotes")
                CallDeskNotes {
                    id: notes
                    reduceMotion: view.reduceMotion
                    Layout.fillWidth: true
                    model: view.model
                }
            }
        }
    }
}
