import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model

// The thread with one colleague: the messages under a floating header card (and the notice
// bar below it), the composer floating at the bottom, and a drop target that attaches the
// first dropped file.
Item {
    id: view
    objectName: "teamThread"

    required property ColleaguesModel model
    readonly property var peer: model.peer
    readonly property bool dropping: drop.containsDrag
    readonly property alias messages: messages
    readonly property alias composer: composer
    readonly property alias header: header
    // Scrolls land, the notice bar opens and the composer's ring changes at once while the
    // desktop asks for less motion.
    property bool reduceMotion: false

    TeamMessagesView {
        id: messages
        anchors.fill: parent
        model: view.model
        reduceMotion: view.reduceMotion
        topInset: top.height
        bottomInset: composer.height + 20
    }

    ColumnLayout {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 0

        // Header bar.
        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            implicitHeight: headerRow.implicitHeight + 18
            Glass {
                anchors.fill: parent
                radius: 18
            }
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 9
                anchors.bottomMargin: 9
                spacing: 12
                ColleagueHeader {
                    id: header
                    reduceMotion: view.reduceMotion
                    Layout.fillWidth: true
                    peer: view.peer
                    presenceText: view.model.presenceLabel(view.peer.presence || "")
                    presenceTone: view.model.presenceTone(view.peer.presence || "")
                }
                GlassButton {
                    objectName: "mailButton"
                    visible: typeof view.peer.email === "string" && view.peer.email !== ""
                    circular: true
                    symbol: "envelope"
                    ToolTip.text: Texts.t("contactSendEmail")
                    onClicked: view.model.mail()
                }
            }
        }

        // Notice bar.
        Item {
            id: noticeBar
            objectName: "noticeBar"
            readonly property bool shown: view.model.thread.banner.shown
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: shown ? 8 : 0
            implicitHeight: shown ? banner.implicitHeight : 0
            clip: true
            visible: implicitHeight > 0
            Behavior on implicitHeight {
                objectName: "noticeGrow"
                enabled: !view.reduceMotion
                NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
            }
            Banner {
                id: banner
                width: parent.width
                opacity: noticeBar.shown ? 1 : 0
                Behavior on opacity {
                    objectName: "noticeFade"
                    enabled: !view.reduceMotion
                    NumberAnimation { duration: 200 }
                }
                severity: Severity.Error
                message: view.model.thread.banner.message
                actionTitle: view.model.thread.banner.action === "micSettings" && view.model.microphoneSettingsAvailable
                             ? Texts.t("openWindowsSettings") : undefined
                action: () => view.model.openMicrophoneSettings()
                closeAction: () => view.model.thread.clearBanner()
            }
        }
    }

    TeamComposer {
        id: composer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 14
        model: view.model
        reduceMotion: view.reduceMotion
    }

    // Files dragged from the desktop: the first one becomes the waiting file, never during a recording.
    DropArea {
        id: drop
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: drag => drag.accept(Qt.CopyAction)
        onDropped: event => {
            if (view.model.composer.recorder.isRecording || !event.hasUrls || event.urls.length === 0) {
                event.accepted = false
                return
            }
            event.acceptProposedAction()
            view.model.composer.attachFile(event.urls[0])
        }
    }

    Item {
        objectName: "dropOverlay"
        anchors.fill: parent
        anchors.margins: 12
        visible: view.dropping && !view.model.composer.recorder.isRecording
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: Qt.rgba(AppPalette.brand.r, AppPalette.brand.g, AppPalette.brand.b, 0.06)
            border.width: 2
            border.color: AppPalette.brand
        }
        Row {
            anchors.centerIn: parent
            spacing: 6
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "paperclip"
                size: 15
                color: AppPalette.brand
            }
            AppText {
                text: Texts.t("attachFile")
                size: 15
                weight: Font.DemiBold
                color: AppPalette.brand
            }
        }
    }
}
