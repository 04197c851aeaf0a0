import QtQuick
import QtWebEngine
import Vantik.DesignSystem
import Vantik.Model
import Vantik.Email

// The reader: the thread's page in a contained web view. Scripts off, an off-the-record
// profile of its own, every request filtered and every navigation decided by MailContent;
// pop-ups never open. The page is loaded again only when its text changes.
Item {
    id: reader
    objectName: "mailWebView"

    required property EmailModel model
    property string html
    // The page's own height, for the pane's layout.
    readonly property real pageHeight: web.contentsSize.height
    readonly property alias content: content
    readonly property alias view: web
    property string shown
    property bool loaded: false

    signal pageLoaded()

    function show() {
        if (reader.html === reader.shown)
            return
        reader.shown = reader.html
        reader.loaded = false
        content.expectLoad()
        web.loadHtml(reader.html)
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
            if (info.status === WebEngineView.LoadSucceededStatus || info.status === WebEngineView.LoadFailedStatus) {
                reader.loaded = true
                reader.pageLoaded()
            }
        }
        // No context menu: it would offer reload, back and "open link".
        onContextMenuRequested: request => request.accepted = true
    }
}
