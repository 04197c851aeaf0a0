import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The thread pane: a placeholder without a selection; else the header (and the notice), the
// reader with the thread's page (or its progress or its failure) and the reply box. The
// compose sheet opens over it whenever the model is composing.
Item {
    id: page
    objectName: "emailDetail"

    required property EmailModel model
    property bool reduceMotion: false
    property PreferencesState preferences

    readonly property EmailReader thread: model.reader
    readonly property bool selected: thread.selectedId !== ""
    readonly property string html: thread.hasDetail ? thread.page : ""
    readonly property alias reader: readerLoader

    // The page is drawn for the palette shown.
    Binding {
        target: page.thread
        property: "dark"
        value: AppPalette.dark
    }

    Component.onCompleted: page.model.activate()
    Component.onDestruction: page.model.deactivate()

    Rectangle {
        anchors.fill: parent
        color: AppPalette.chatBackground
    }

    EmptyState {
        objectName: "emailNoSelection"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: !page.selected
        systemImage: "envelope.open"
        title: Texts.t("noEmailSelected")
        message: Texts.t("noEmailSelectedBody")
        tint: AppPalette.brand
    }

    ColumnLayout {
        anchors.fill: parent
        visible: page.selected
        spacing: 0

        EmailHeader {
            Layout.fillWidth: true
            model: page.model
        }
        Banner {
            objectName: "emailNotice"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 8
            visible: page.model.notice.shown
            severity: page.model.notice.severity
            message: page.model.notice.message
            closeAction: () => page.model.clearNotice()
        }

        Banner {
            objectName: "emailUnsent"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 8
            visible: page.model.hasUnsent
            severity: Severity.Error
            title: Texts.t("sendFailed") + " · " + EmailLook.stamp(page.model.unsentAt, EmailLook.now)
            message: EmailLook.isolated(page.model.unsentText)
            actionTitle: Texts.t("emailRetry")
            action: () => page.model.retryUnsent()
            closeAction: () => page.model.discardUnsent()
            closeTitle: Texts.t("emailDiscardUnsent")
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Loaded by address: the web engine's QML types come in with the first thread.
            Loader {
                id: readerLoader
                anchors.fill: parent
                readonly property bool wanted: page.selected && page.thread.hasDetail
                onWantedChanged: show()
                Component.onCompleted: show()
                function show() {
                    if (wanted)
                        setSource(Qt.resolvedUrl("MailWebView.qml"), { thread: page.thread, html: page.html })
                    else
                        source = ""
                }
                Binding {
                    target: readerLoader.item
                    property: "html"
                    value: page.html
                    when: readerLoader.item !== null
                }
            }
            BusyWheel {
                objectName: "emailThreadSpinner"
                reduceMotion: page.reduceMotion
                anchors.centerIn: parent
                visible: page.selected && !page.thread.hasDetail && page.thread.error === ""
                running: visible
            }
            EmptyState {
                objectName: "emailThreadError"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: page.selected && !page.thread.hasDetail && page.thread.error !== ""
                systemImage: "exclamationmark.triangle"
                title: page.thread.error
                tint: AppPalette.warning
            }
        }

        Loader {
            id: replyLoader
            objectName: "emailReplyLoader"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            Layout.bottomMargin: 14
            active: page.selected && page.thread.hasDetail
            visible: active
            sourceComponent: EmailReplyBox {
                reduceMotion: page.reduceMotion
                model: page.model
            }
        }
    }

    Loader {
        id: composeLoader
        active: page.model.compose.composing
        sourceComponent: EmailComposeSheet {
            reduceMotion: page.reduceMotion
            model: page.model
            Component.onCompleted: open()
        }
    }
}
