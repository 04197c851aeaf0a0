import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtWebEngine
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The reader: the thread's page in a contained web view. Scripts off, an off-the-record
// profile of its own, the page served and every request filtered and every navigation decided
// by MailContent; pop-ups never open. The page is loaded on the first update and again only
// when its text changes. A page that cannot be shown gives way to the thread's plain text.
Item {
    id: reader
    objectName: "mailWebView"

    required property EmailModel model
    property string html
    // The page's own height, for the pane's layout.
    readonly property real pageHeight: web.contentsSize.height
    readonly property alias content: content
    readonly property alias view: web
    property bool loaded: false
    // The page failed to load or its renderer went: the plain text shows instead.
    property bool fallback: false

    signal pageLoaded()

    function show() {
        if (!content.differs(reader.html))
            return
        reader.loaded = false
        reader.fallback = false
        content.expectLoad()
        web.url = content.publish(reader.html)
    }
    function giveUp() {
        reader.fallback = true
        reader.loaded = true
        reader.pageLoaded()
    }
    onHtmlChanged: show()
    Component.onCompleted: show()

    MailContent {
        id: content
        model: reader.model
        profile: profile
    }

    WebEngineProfile {
        id: profile
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
        persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
    }

    WebEngineView {
        id: web
        anchors.fill: parent
        visible: !reader.fallback
        profile: profile
        backgroundColor: "transparent"
        Accessible.name: Texts.t("emailReader")
        settings.javascriptEnabled: false
        settings.javascriptCanOpenWindows: false
        settings.javascriptCanAccessClipboard: false
        settings.localContentCanAccessRemoteUrls: false
        settings.localContentCanAccessFileUrls: false
        settings.autoLoadIconsForPage: false
        settings.pluginsEnabled: false
        settings.webGLEnabled: false
        settings.pdfViewerEnabled: false
        settings.dnsPrefetchEnabled: false
        settings.focusOnNavigationEnabled: false
        onNavigationRequested: request => content.decide(request)
        onNewWindowRequested: request => content.newWindow(request)
        onLoadingChanged: info => {
            if (info.status === WebEngineView.LoadFailedStatus && content.isPage(info.url))
                reader.giveUp()
            else if (info.status === WebEngineView.LoadSucceededStatus || info.status === WebEngineView.LoadFailedStatus) {
                reader.loaded = true
                reader.pageLoaded()
            }
        }
        // No context menu: it would offer reload, back and "open link".
        onContextMenuRequested: request => request.accepted = true
        onRenderProcessTerminated: (status, code) => reader.giveUp()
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
                text: reader.fallback ? reader.model.threadText() : ""
                Accessible.name: Texts.t("emailReader")
            }
        }
    }
}
