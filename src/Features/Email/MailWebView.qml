import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The reader: the thread's page in a contained web view (MailWebPage), which brings in the web
// engine with the first mail shown. A page that cannot be shown, or an engine that cannot be
// loaded, gives way to the thread's plain text.
Item {
    id: reader
    objectName: "mailWebView"

    required property EmailReader thread
    property string html
    // The page's own height, for the pane's layout.
    readonly property real pageHeight: page.item ? page.item.pageHeight : 0
    readonly property alias content: content
    // The web view, once its page is loaded.
    readonly property Item view: page.item ? page.item.view : null
    property bool loaded: false
    // The page failed to load, its renderer went or the engine could not be loaded: the plain
    // text shows instead.
    property bool fallback: false

    signal pageLoaded()

    function giveUp() {
        reader.fallback = true
        reader.loaded = true
        reader.pageLoaded()
    }

    MailContent {
        id: content
        thread: reader.thread
    }

    Loader {
        id: page
        anchors.fill: parent
        visible: !reader.fallback
        Component.onCompleted: setSource(Qt.resolvedUrl("MailWebPage.qml"), { reader: reader })
        onStatusChanged: {
            if (status === Loader.Error)
                reader.giveUp()
        }
    }

    ColumnLayout {
        objectName: "emailPlainReader"
        anchors.fill: parent
        anchors.margins: 14
        visible: reader.fallback
        spacing: 8
        Banner {
            objectName: "emailReaderNotice"
            Layout.fillWidth: true
            severity: Severity.Warning
            message: Texts.t("emailReaderPlainText")
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TextArea {
                objectName: "emailPlainText"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: Typeface.font(13, Font.Normal)
                color: AppPalette.text
                background: null
                text: reader.fallback ? reader.thread.threadText() : ""
                Accessible.name: Texts.t("emailReader")
            }
        }
    }
}
